// Iterative deepening at the root, the root lines and the answer.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "search/search_internal.h"
#include "search/tt.h"

namespace {

// The ordering score that puts the last iteration's best move ahead of every
// move ordered by the nodes its tree took.
constexpr int32_t LAST_BEST_MOVE_SCORE = 2147483647;

// Stable insertion sort: `first` ahead of `second` exactly when
// comes_before(first, second); equal elements keep their order. Sorts in
// place, with nothing allocated (std::stable_sort may take a buffer).
template <typename T, typename ComesBefore>
void stable_sort_in_place(T* begin, T* end, ComesBefore comes_before) {
  for (T* next = begin + 1; next < end; ++next) {
    T item = *next;
    T* slot = next;
    for (; slot > begin && comes_before(item, slot[-1]); --slot) *slot = slot[-1];
    *slot = item;
  }
}

// Highest score first, ties in their current order.
void sort_root_moves(MoveList& root) {
  stable_sort_in_place(root.begin, root.end,
                       [](const ScoredMove& a, const ScoredMove& b) { return a.score > b.score; });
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

// "go infinite" and "go ponder" wait for "stop" or "ponderhit" before they
// answer, reading and acting on the lines that arrive meanwhile; "position"
// and "go" stay refused, as during the search.
void wait_for_release(SearchSession& session) {
  while (session.limits.ponder || session.limits.infinite) {
    if (input_ended()) break;
    if (input_available() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    session.stop_flag = 0;
    if (!session.reporter || !session.reporter->read_input(session)) break;
  }
  session.stop_flag = 1;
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
void choose_unfinished_answer(Move& best, Move& ponder, SearchSession& session) {
  SearchState& search = session.search;
  const RootLine& line = search.root_lines[0];
  if (line.iteration > 0 && line.pv[0] != 0) {
    best = line.pv[0];
    ponder = line.pv[1];
    return;
  }
  Position& pos = session.position;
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

void report_statistics(SearchSession& session) {
  if (session.reporter) session.reporter->statistics(session, session.search.stats);
}

void answer(Move best, Move ponder, SearchSession& session) {
  if (best == 0) choose_unfinished_answer(best, ponder, session);
  wait_for_release(session);
  if (session.reporter) session.reporter->best_move(session, best, ponder);
  report_statistics(session);
}

void answer_without_moves(SearchSession& session) {
  wait_for_release(session);
  if (session.reporter) session.reporter->no_legal_move(session);
  report_statistics(session);
}

bool limit_reached(int depth, const SearchSession& session) {
  const SearchLimits& limits = session.limits;
  if (limits.depth > 0 && depth >= limits.depth) return true;
  const int32_t score = session.search.root_lines[0].score;
  return limits.mate > 0 && score >= MATE_THRESHOLD && (MATE_SCORE - score + 1) / 2 <= limits.mate;
}

// A fresh start: killers, pv rows and counters never carry over from the
// last search, the root lines are empty, the table opens a new generation
// (older entries become the first to be replaced) and the clock starts now.
void start_search(SearchSession& session) {
  SearchState& search = session.search;
  const Position& pos = session.position;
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
  search.time_budget = compute_time_budget(session.limits, pos.side_to_move, session.move_overhead);
}

// Where an iteration stands among its root moves.
struct RootIteration {
  int depth;
  int32_t best;           // the score a later root move must beat to become a root line
  ScoredMove* last_best;  // the move that last became a root line
};

// Searches one root move, already made on the board, as the n-th move of
// the iteration. The first `multipv` moves get the open window and become
// root lines; a later move is first tried with a zero window (reduced when
// quiet and late), and only one that beats `best` there is searched again
// with the open window and may become a root line.
void search_root_move(ScoredMove* entry, int n, RootIteration& it, SearchSession& session) {
  SearchState& search = session.search;
  const Position& pos = session.position;
  const Move m = entry->move;
  const int depth = it.depth;
  if (n > session.multipv) {
    int r = 0;
    if (!pos.in_check && move_captured(m) == 0)
      r = std::min(depth - 1, pv_reductions[std::min(depth, 63)][std::min(n - 1, 63)]);
    int32_t v = -search_scout(-it.best, 1, depth - r - 1, session);
    if (r > 0 && v > it.best) v = -search_scout(-it.best, 1, depth - 1, session);
    if (!session.stop_flag && v > it.best) {
      v = -search_pv(-MATE_SCORE, MATE_SCORE, 1, depth - 1, session);
      if (!session.stop_flag && v > it.best) {
        update_pv(search, 0, m);
        it.last_best = entry;
        record_root_line(depth, v, session);
        it.best = v;
      }
    }
  } else {
    const int32_t v = -search_pv(-MATE_SCORE, -it.best, 1, depth - 1, session);
    if (!session.stop_flag) {
      it.last_best = entry;
      update_pv(search, 0, m);
      record_root_line(depth, v, session);
      if (n == session.multipv) it.best = search.root_lines[0].score;
    }
  }
}

}  // namespace

void run_search(SearchSession& session) {
  SearchState& search = session.search;
  SearchStats& stats = search.stats;
  Position& pos = session.position;
  const SearchReporter* reporter = session.reporter;
  start_search(session);

  // Root moves: the root list heads the move stack. The generator writes
  // moves only, so the first move keeps the primed NO_SCORE and the rest
  // score 0: in the first iteration the first generated move is searched
  // last.
  MoveList& root = search.ply_states[0].moves;
  init_move_list(root, search.move_stack, pos);
  generate_moves(root);
  restrict_to_searchmoves(root, session.limits);

  // Mate or stalemate at the root: nothing to search, but the interface
  // still waits for its answer.
  if (root.count == 0) {
    answer_without_moves(session);
    return;
  }

  // Iterative deepening: each iteration searches every root move one ply
  // deeper than the last, and only a complete iteration replaces the answer.
  Move best_move = 0, ponder_move = 0;
  RootIteration it{0, -MATE_SCORE, nullptr};
  uint32_t count_before = 0;  // node_count when the previous root move was finished
  for (int depth = 1; depth <= MAX_DEPTH; ++depth) {
    // Root move order: the best move of the last iteration first, then the
    // moves whose trees took the most nodes.
    sort_root_moves(root);
    search.iteration_depth = depth;
    it.depth = depth;

    int n = 0;
    for (ScoredMove* entry = root.begin; entry < root.end; ++entry) {
      ++n;
      if (reporter) reporter->current_move(session, entry->move, n);
      ++stats.node_count;
      make_move(pos, entry->move);
      search_root_move(entry, n, it, session);
      take_back(pos);
      if (session.stop_flag) break;
      // The next iteration orders the root moves by the nodes they took.
      entry->score = int32_t(stats.node_count - count_before);
      count_before = stats.node_count;
    }

    // The time this iteration ended, for the root lines.
    search.elapsed = int32_t(precise_tick_count() - uint32_t(search.start_time));

    // A complete iteration: its best line is the answer so far, the move
    // that last became a root line goes first next time, and a depth or mate
    // limit reached ends the search.
    if (!session.stop_flag) {
      best_move = search.root_lines[0].pv[0];
      ponder_move = search.root_lines[0].pv[1];
      if (it.last_best) it.last_best->score = LAST_BEST_MOVE_SCORE;
      if (reporter)
        reporter->root_lines(session, search.root_lines, root_line_count(session), stats.node_count,
                             search.elapsed);
      it.best = -MATE_SCORE;
      if (limit_reached(depth, session)) {
        answer(best_move, ponder_move, session);
        return;
      }
      continue;
    }

    // A ponder search stopped by "ucinewgame" runs out its iterations, each
    // ending in its first root move: a pondering engine answers only after
    // "stop" or "ponderhit".
    if (session.limits.ponder) continue;

    // Stopped in the middle of an iteration (clock, node limit or "stop"):
    // the answer is the last complete iteration's, or the best known so far
    // when none completed.
    answer(best_move, ponder_move, session);
    return;
  }

  // Every iteration up to the deepest completed.
  answer(best_move, ponder_move, session);
}

int root_line_count(const SearchSession& session) {
  // Never more lines than root moves: a line no move can fill is not shown.
  const int moves = session.search.ply_states[0].moves.count;
  return std::clamp(std::min(session.multipv, moves), 1, MAX_ROOT_LINES);
}

void record_root_line(int depth, int32_t score, SearchSession& session) {
  SearchState& search = session.search;
  RootLine* lines = search.root_lines;
  const int count = root_line_count(session);

  // The line to give up: the scan moves on to every line that is shallower
  // or lower-scoring than its current choice, so a line left by an earlier
  // iteration goes before a weaker line of this one.
  int choice = 0;
  for (int k = 1; k < count; ++k)
    if (lines[k].iteration < lines[choice].iteration || lines[k].score < lines[choice].score)
      choice = k;

  // The new line takes its place: score, iteration and the root pv row.
  lines[choice].score = score;
  lines[choice].iteration = depth;
  std::copy(std::begin(search.ply_states[0].pv), std::end(search.ply_states[0].pv),
            lines[choice].pv);

  // Deepest first, then best score, so that the first line is always the
  // answer; lines alike keep their order.
  stable_sort_in_place(lines, lines + count, [](const RootLine& a, const RootLine& b) {
    return a.iteration > b.iteration || (a.iteration == b.iteration && a.score > b.score);
  });
}
