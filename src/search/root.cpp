// Iterative deepening at the root, the root lines and the answer.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "frontend/session_input.h"
#include "platform/platform.h"
#include "search/search_internal.h"
#include "search/tt.h"

namespace {

constexpr int32_t FIRST_NEXT_TIME = 2147483647;  // root score of the last best move

// Stable, highest score first: passes from the last pair of neighbours to
// the first until one makes no swap.
void sort_root_moves(MoveList& root) {
  const int n = int(root.end - root.begin);
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = n - 2; i >= 0; --i) {
      if (root.begin[i].score < root.begin[i + 1].score) {
        std::swap(root.begin[i], root.begin[i + 1]);
        swapped = true;
      }
    }
  }
}

// Keeps the root moves named by "searchmoves", in generated order. A list
// that names no legal move leaves the root list whole.
void restrict_to_searchmoves(MoveList& root, const SearchLimits& limits) {
  if (limits.searchmoves[0] == 0) return;
  auto listed = [&](Move m) {
    for (int i = 0; i < MAX_SEARCHMOVES && limits.searchmoves[i] != 0; ++i)
      if (limits.searchmoves[i] == m) return true;
    return false;
  };
  if (std::none_of(root.begin, root.end, [&](const ScoredMove& e) { return listed(e.move); }))
    return;
  ScoredMove* kept = root.begin;
  for (ScoredMove* p = root.begin; p < root.end; ++p)
    if (listed(p->move)) *kept++ = *p;
  root.end = kept;
  root.count = int32_t(kept - root.begin);
  root.sort_limit = root.count;
}

// Moves of a line from the root, each followed by a blank. They are made on
// the way so that each is written for the side that plays it.
void print_line(const Move* line, int limit, Engine& engine) {
  Position& pos = engine.position;
  char text[MOVE_TEXT_SIZE];
  int made = 0;
  for (; made < limit && made < MAX_PLY && line[made] != 0; ++made) {
    format_move(text, line[made], pos, output_notation(engine));
    std::printf("%s ", text);
    make_move(pos, line[made]);
  }
  while (made-- > 0) take_back(pos);
}

// "go infinite" and "go ponder" wait for "stop" or "ponderhit" before they
// answer, reading and acting on the lines that arrive meanwhile; "position"
// and "go" stay refused, as during the search.
void wait_for_release(Engine& engine) {
  while (engine.limits.ponder || engine.limits.infinite) {
    if (input_ended()) break;
    if (input_available() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    engine.stop_flag = 0;
    if (!read_and_dispatch_line(engine)) break;
  }
  engine.stop_flag = 1;
}

// True when m is one of the moves from begin to end.
bool listed_in(const ScoredMove* begin, const ScoredMove* end, Move m) {
  return m != 0 && std::any_of(begin, end, [m](const ScoredMove& e) { return e.move == m; });
}

// The answer of a search that no iteration completed: the best root line
// recorded so far in the unfinished iteration, else the table's move for the
// root position when it is one of the root moves (searchmoves applied), else
// the root move searched first. The ponder move comes from the same line, or
// from the table after the table's move when it is legal there.
void choose_unfinished_answer(Move& best, Move& ponder, Engine& engine) {
  SearchState& search = engine.search;
  const RootLine& line = search.root_lines[0];
  if (line.iteration > 0 && line.pv[0] != 0) {
    best = line.pv[0];
    ponder = line.pv[1];
    return;
  }
  Position& pos = engine.position;
  const MoveList& root = search.ply_states[0].moves;
  ponder = 0;
  best = tt_lookup_move(pos.hash_key);
  if (!listed_in(root.begin, root.end, best)) {
    best = root.begin->move;
    return;
  }
  // The replies are generated on the move stack after the root list.
  make_move(pos, best);
  const Move reply = tt_lookup_move(pos.hash_key);
  if (reply != 0) {
    MoveList replies;
    init_move_list(replies, root.end, pos);
    generate_moves(replies);
    if (listed_in(replies.begin, replies.end, reply)) ponder = reply;
  }
  take_back(pos);
}

void answer(Move best, Move ponder, Engine& engine) {
  if (best == 0) choose_unfinished_answer(best, ponder, engine);
  wait_for_release(engine);
  print_best_move(best, ponder, engine);
  if (engine.debug_mode) print_statistics(engine);
}

bool limit_reached(int depth, const Engine& engine) {
  const SearchLimits& limits = engine.limits;
  if (limits.depth > 0 && depth >= limits.depth) return true;
  const int32_t score = engine.search.root_lines[0].score;
  return limits.mate > 0 && score >= MATE_THRESHOLD && (MATE_SCORE - score + 1) / 2 <= limits.mate;
}

}  // namespace

void run_search(Engine& engine) {
  SearchState& search = engine.search;
  SearchStats& stats = search.stats;
  Position& pos = engine.position;

  // Step 1. A fresh start: killers, pv rows and counters never carry over
  // from the last search, the root lines are empty, the table opens a new
  // generation (older entries become the first to be replaced) and the
  // clock starts now.
  std::memset(&search, 0, offsetof(SearchState, root_lines));
  search.start_time = int32_t(precise_tick_count());
  for (RootLine& line : search.root_lines) {
    line.score = -MATE_SCORE;
    line.iteration = 0;
    std::fill(std::begin(line.pv), std::end(line.pv), Move(0));
  }
  tt_new_search();
  search.root_material[WHITE] = pos.material[WHITE];
  search.root_material[BLACK] = pos.material[BLACK];
  search.time_budget = compute_time_budget(engine.limits, pos.side_to_move, engine.move_overhead);

  // Step 2. Root moves: the root list heads the move stack. The generator
  // writes moves only, so the first move keeps the primed NO_SCORE and the
  // rest score 0: in the first iteration the first generated move is
  // searched last.
  MoveList& root = search.ply_states[0].moves;
  init_move_list(root, search.move_stack, pos);
  generate_moves(root);
  restrict_to_searchmoves(root, engine.limits);

  // Step 3. Mate or stalemate at the root: nothing to search, but the
  // interface still waits for its answer.
  if (root.count == 0) {
    wait_for_release(engine);
    std::printf("bestmove 0000\n");
    std::fflush(stdout);
    if (engine.debug_mode) print_statistics(engine);
    return;
  }

  // Step 4. Iterative deepening: each iteration searches every root move one
  // ply deeper than the last, and only a complete iteration replaces the
  // answer.
  int32_t best = -MATE_SCORE;
  Move best_move = 0, ponder_move = 0;
  ScoredMove* last_best = nullptr;
  uint32_t count_before = 0;  // node_count when the previous root move was finished
  char text[MOVE_TEXT_SIZE];
  for (int depth = 1; depth <= MAX_DEPTH; ++depth) {
    // Step 4a. Root move order: the best move of the last iteration first,
    // then the moves whose trees took the most nodes.
    sort_root_moves(root);
    search.iteration_depth = depth;

    // Step 4b. Each root move. The first `multipv` moves get the open window
    // and become root lines; a later move is first tried with a zero window
    // (reduced when quiet and late), and only one that beats `best` there is
    // searched again with the open window and may become a root line.
    int n = 0;
    for (ScoredMove* entry = root.begin; entry < root.end; ++entry) {
      const Move m = entry->move;
      ++n;
      format_move(text, m, pos, output_notation(engine));
      std::printf("info currmovenumber %d currmove %s\n", n, text);
      std::fflush(stdout);

      ++stats.node_count;
      make_move(pos, m);
      int32_t v;
      if (n > engine.multipv) {
        int r = 0;
        if (!pos.in_check && move_captured(m) == 0)
          r = std::min(depth - 1, pv_reductions[std::min(depth, 63)][std::min(n - 1, 63)]);
        v = -search_scout(-best, 1, depth - r - 1, engine);
        if (r > 0 && v > best) v = -search_scout(-best, 1, depth - 1, engine);
        if (!engine.stop_flag && v > best) {
          v = -search_pv(-MATE_SCORE, MATE_SCORE, 1, depth - 1, engine);
          if (!engine.stop_flag && v > best) {
            update_pv(search, 0, m);
            last_best = entry;
            record_root_line(depth, v, engine);
            best = v;
          }
        }
      } else {
        v = -search_pv(-MATE_SCORE, -best, 1, depth - 1, engine);
        if (!engine.stop_flag) {
          last_best = entry;
          update_pv(search, 0, m);
          record_root_line(depth, v, engine);
          if (n == engine.multipv) best = search.root_lines[0].score;
        }
      }
      take_back(pos);
      if (engine.stop_flag) break;
      // The next iteration orders the root moves by the nodes they took.
      entry->score = int32_t(stats.node_count - count_before);
      count_before = stats.node_count;
    }

    // Step 4c. The time this iteration ended, for the root lines.
    search.elapsed = int32_t(precise_tick_count() - uint32_t(search.start_time));

    // Step 4d. A complete iteration: its best line is the answer so far, the
    // move that last became a root line goes first next time, and a depth or
    // mate limit reached ends the search.
    if (!engine.stop_flag) {
      best_move = search.root_lines[0].pv[0];
      ponder_move = search.root_lines[0].pv[1];
      if (last_best) last_best->score = FIRST_NEXT_TIME;
      print_root_lines(engine);
      best = -MATE_SCORE;
      if (limit_reached(depth, engine)) {
        answer(best_move, ponder_move, engine);
        return;
      }
      continue;
    }

    // Step 4e. A ponder search stopped by "ucinewgame" runs out its
    // iterations, each ending in its first root move: a pondering engine
    // answers only after "stop" or "ponderhit".
    if (engine.limits.ponder) continue;

    // Step 4f. Stopped in the middle of an iteration (clock, node limit or
    // "stop"): the answer is the last complete iteration's, or the best
    // known so far when none completed.
    answer(best_move, ponder_move, engine);
    return;
  }

  // Step 5. Every iteration up to the deepest completed.
  answer(best_move, ponder_move, engine);
}

namespace {

int root_line_count(const Engine& engine) {
  // Never more lines than root moves: a line no move can fill is not shown.
  const int moves = engine.search.ply_states[0].moves.count;
  return std::clamp(std::min(engine.multipv, moves), 1, MAX_ROOT_LINES);
}

}  // namespace

void record_root_line(int depth, int32_t score, Engine& engine) {
  SearchState& search = engine.search;
  RootLine* lines = search.root_lines;
  const int count = root_line_count(engine);

  // Step 1. The line to replace: the shallowest, else the lowest-scoring.
  int choice = 0;
  for (int k = 1; k < count; ++k)
    if (lines[k].iteration < lines[choice].iteration || lines[k].score < lines[choice].score)
      choice = k;

  // Step 2. The new line: its score, its iteration and the root pv row.
  lines[choice].score = score;
  lines[choice].iteration = depth;
  std::copy(std::begin(search.ply_states[0].pv), std::end(search.ply_states[0].pv),
            lines[choice].pv);

  // Step 3. Keep the lines ordered, deepest first, then best score, so
  // that the first line is always the answer.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int k = count - 2; k >= 0; --k) {
      const RootLine& a = lines[k];
      const RootLine& b = lines[k + 1];
      if (b.iteration > a.iteration || (b.iteration == a.iteration && b.score > a.score)) {
        std::swap(lines[k], lines[k + 1]);
        swapped = true;
      }
    }
  }
}

void print_root_lines(Engine& engine) {
  const SearchState& search = engine.search;
  const int count = root_line_count(engine);
  for (int k = 0; k < count; ++k) {
    const RootLine& line = search.root_lines[k];
    const int32_t s = line.score;
    int limit = MAX_PLY;
    if (s >= MATE_THRESHOLD) {
      const int plies = MATE_SCORE - s;
      std::printf("info score mate %d depth %d nodes %u time %d ", (plies + 1) / 2, line.iteration,
                  search.stats.node_count, search.elapsed);
      limit = plies;
    } else if (s <= -MATE_THRESHOLD) {
      const int plies = s + MATE_SCORE;
      std::printf("info score mate %d depth %d nodes %u time %d ", -(plies / 2), line.iteration,
                  search.stats.node_count, search.elapsed);
      limit = plies;
    } else {
      std::printf("info score cp %d depth %d nodes %u time %d ", s, line.iteration,
                  search.stats.node_count, search.elapsed);
    }
    if (engine.multipv == 1)
      std::printf("pv ");
    else
      std::printf("multipv %d pv ", k + 1);
    print_line(line.pv, limit, engine);
    std::printf("\n");
  }
  std::fflush(stdout);
}

void print_best_move(Move best, Move ponder, Engine& engine) {
  if (best == 0) {
    // The search always has an answer when a root move exists; should it
    // ever come here without one, the interface still gets its line.
    std::printf("info string ERROR: no best move\nbestmove 0000\n");
    std::fflush(stdout);
    return;
  }
  Position& pos = engine.position;
  char text[MOVE_TEXT_SIZE];
  format_move(text, best, pos, output_notation(engine));
  std::printf("bestmove %s", text);
  if (ponder != 0) {
    // The ponder move is written for the side that replies.
    make_move(pos, best);
    format_move(text, ponder, pos, output_notation(engine));
    take_back(pos);
    std::printf(" ponder %s", text);
  }
  std::printf("\n");
  std::fflush(stdout);
}
