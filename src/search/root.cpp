// Iterative deepening at the root, the root lines and the answer.
#include "search/root.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "search/helpers.h"
#include "search/node_setup.h"
#include "search/tablebase.h"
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

// "go infinite" and "go ponder" wait for "stop" or "ponderhit" (or "quit",
// or the end of input) before they answer; the front end keeps serving the
// other lines meanwhile.
void wait_for_release(SearchSession& session) {
  SearchSignals& signals = session.signals;
  while (awaits_signal(session.limits)) {
    {
      std::unique_lock<std::mutex> lock(signals.mutex);
      signals.arrived.wait(lock, [&] {
        return signals.events.load(std::memory_order_relaxed) != session.signals_seen;
      });
    }
    take_signals(session);
  }
  session.stop_flag = 1;
}

bool quitting(const SearchSession& session) {
  return (session.signals.events.load(std::memory_order_relaxed) & SIGNAL_QUIT) != 0;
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
  best = tt_lookup_move(*session.tt, pos.hash_key);
  if (!listed_in(root.begin, root.end, best)) {
    best = root.begin->move;
    return;
  }
  // The replies are generated on the move stack after the root list.
  make_move(pos, best);
  const Move reply = tt_lookup_move(*session.tt, pos.hash_key);
  if (reply != 0) {
    MoveList replies;
    init_move_list(replies, root.end, pos);
    generate_moves(replies);
    if (listed_in(replies.begin, replies.end, reply)) ponder = reply;
  }
  take_back(pos);
}

// The counters of every thread of the search.
void report_statistics(SearchSession& session) {
  if (!session.reporter) return;
  SearchStats total = session.search.stats;
  add_helper_statistics(session, total);
  session.reporter->statistics(session, total);
}

// What the main thread's search answers: the best line of its last complete
// iteration (best 0 before the first), and whether the search was cut short
// in the middle of an iteration.
struct Answer {
  Move best, ponder;
  int depth;
  bool interrupted;
};

// A search cut short by the clock, "stop" or a node count has worked on in
// vain in its unfinished iteration, while a helper may have completed a
// deeper one: the deepest complete line among the threads is the answer
// then, and it is shown as the last root line. One root line only: with
// several, the lines shown are the main thread's own.
void take_deeper_helper_line(Answer& a, SearchSession& session) {
  if (!a.interrupted || a.best == 0 || session.multipv != 1) return;
  const RootLine* line = deeper_helper_line(session, a.depth);
  if (line == nullptr) return;
  a.best = line->pv[0];
  a.ponder = line->pv[1];
  if (!session.reporter) return;
  SearchStats total = session.search.stats;
  add_helper_statistics(session, total);
  session.reporter->root_lines(session, line, 1, total.node_count, session.search.elapsed);
}

// The helpers stop first: once the answer is out, the next "position" or
// "go" may follow at once, and no helper touches the table by then.
void answer(Answer a, SearchSession& session) {
  stop_helpers(session);
  take_deeper_helper_line(a, session);
  Move best = a.best, ponder = a.ponder;
  if (best == 0) choose_unfinished_answer(best, ponder, session);
  wait_for_release(session);
  if (quitting(session)) return;
  if (session.reporter) session.reporter->best_move(session, best, ponder);
  report_statistics(session);
}

void answer_without_moves(SearchSession& session) {
  wait_for_release(session);
  if (quitting(session)) return;
  if (session.reporter) session.reporter->no_legal_move(session);
  report_statistics(session);
}

bool limit_reached(int depth, const SearchSession& session) {
  const SearchLimits& limits = session.limits;
  if (limits.depth > 0 && depth >= limits.depth) return true;
  const int32_t score = session.search.root_lines[0].score;
  return limits.mate > 0 && is_winning_mate(score) && mate_moves(score) <= limits.mate;
}

// A fresh search state: killers, pv rows and counters never carry over
// from the last search, the root lines are empty and the clock starts now.
void reset_search_state(SearchSession& session) {
  SearchState& search = session.search;
  const Position& pos = session.position;
  std::memset(&search, 0, offsetof(SearchState, root_lines));
  session.signals_seen = 0;
  search.start_time = int32_t(precise_tick_count());
  for (RootLine& line : search.root_lines) {
    line.score = -MATE_SCORE;
    line.iteration = 0;
    std::fill(std::begin(line.pv), std::end(line.pv), Move(0));
  }
  search.root_material[WHITE] = pos.material[WHITE];
  search.root_material[BLACK] = pos.material[BLACK];
  for (PlyState& ps : search.ply_states) ps.history = session.role.history;
}

// The root list heads the move stack. The generator writes moves only, so
// the first move keeps the primed NO_SCORE and the rest score 0: in the
// first iteration the first generated move is searched last.
MoveList& set_up_root_moves(SearchSession& session) {
  MoveList& root = session.search.ply_states[0].moves;
  init_move_list(root, session.search.move_stack, session.position);
  generate_moves(root);
  restrict_to_searchmoves(root, session.limits);
  // In a table position only the moves that keep its outcome are searched;
  // the main thread ranks them (before the helpers start), the helpers take
  // its cut.
  if (!session.role.helper)
    rank_root_moves(*session.tb, session.position, root);
  else
    keep_ranked_root_moves(*session.tb, root);
  return root;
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
      r = late_move_reduction(pv_reductions, depth, n - 1);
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

// One iteration at the root: every root move one ply deeper than the last
// iteration, in the order of the last. False when the search was stopped
// before it completed.
bool search_iteration(RootIteration& it, uint32_t& count_before, SearchSession& session) {
  SearchState& search = session.search;
  SearchStats& stats = search.stats;
  Position& pos = session.position;
  MoveList& root = search.ply_states[0].moves;
  // Root move order: the best move of the last iteration first, then the
  // moves whose trees took the most nodes.
  sort_root_moves(root);
  search.iteration_depth = it.depth;
  int n = 0;
  for (ScoredMove* entry = root.begin; entry < root.end; ++entry) {
    ++n;
    if (session.reporter) session.reporter->current_move(session, entry->move, n);
    ++stats.node_count;
    make_move(pos, entry->move);
    search_root_move(entry, n, it, session);
    take_back(pos);
    if (session.stop_flag) return false;
    // The next iteration orders the root moves by the nodes they took.
    entry->score = int32_t(stats.node_count - count_before);
    count_before = stats.node_count;
  }
  return true;
}

// Helpers do not all search every depth: each skips its own pattern of
// iterations, so that at any time some of them work one or more plies ahead
// of the others and fill the table with what the main thread will need
// next. Helper h (from 1) uses pattern (h - 1) mod 20.
constexpr SkipPattern HELPER_SKIPS[] = {
    {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0}, {3, 1}, {3, 2}, {3, 3},
    {3, 4}, {3, 5}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7},
};
constexpr int SKIP_PATTERNS = int(sizeof HELPER_SKIPS / sizeof HELPER_SKIPS[0]);

// Helper threads of odd number reduce late quiet moves at scout nodes this
// much more than the main thread: they run ahead of it on a narrower tree and
// fill the shared table with what it will probe next (docs/FIGURES.md gives
// the time to depth it brings). The main thread, and so a single-threaded
// search, never takes it.
constexpr int ODD_HELPER_EXTRA_REDUCTION = 1;

// The main thread's part: the design's search, alone or beside helpers.
constexpr ThreadRole MAIN_THREAD_ROLE{false, nullptr, {0, 0}, 0};

ThreadRole helper_role(int helper_number, QuietHistory& history) {
  return ThreadRole{true, &history, HELPER_SKIPS[(helper_number - 1) % SKIP_PATTERNS],
                    (helper_number & 1) != 0 ? ODD_HELPER_EXTRA_REDUCTION : 0};
}

bool skips_iteration(const SkipPattern& p, int depth) {
  return p.span != 0 && ((depth + p.phase) / p.span) % 2 != 0;
}

}  // namespace

void run_search(SearchSession& session) {
  SearchState& search = session.search;
  SearchStats& stats = search.stats;
  const SearchReporter* reporter = session.reporter;
  session.role = MAIN_THREAD_ROLE;
  // The table opens a new generation: entries of older searches become the
  // first to be replaced.
  reset_search_state(session);
  reset_tablebase_hits(*session.tb);
  tt_new_search(*session.tt);
  search.time_budget = compute_time_budget(session.limits, session.position.side_to_move,
                                           session.move_overhead, session.slow_mover);
  MoveList& root = set_up_root_moves(session);

  // Mate or stalemate at the root: nothing to search, but the interface
  // still waits for its answer.
  if (root.count == 0) {
    answer_without_moves(session);
    return;
  }
  start_helpers(session);

  // Iterative deepening: each iteration searches every root move one ply
  // deeper than the last, and only a complete iteration replaces the answer.
  Answer result{0, 0, 0, false};
  RootIteration it{0, -MATE_SCORE, nullptr};
  uint32_t count_before = 0;  // node_count when the previous root move was finished
  for (int depth = 1; depth <= MAX_DEPTH; ++depth) {
    it.depth = depth;
    const bool complete = search_iteration(it, count_before, session);

    // The time this iteration ended, for the root lines.
    search.elapsed = int32_t(precise_tick_count() - uint32_t(search.start_time));

    // A complete iteration: its best line is the answer so far, the move
    // that last became a root line goes first next time, and a depth or mate
    // limit reached ends the search.
    if (complete) {
      result.best = search.root_lines[0].pv[0];
      result.ponder = search.root_lines[0].pv[1];
      result.depth = depth;
      if (it.last_best) it.last_best->score = LAST_BEST_MOVE_SCORE;
      if (reporter)
        reporter->root_lines(session, search.root_lines, root_line_count(session),
                             stats.node_count + helper_nodes(session), search.elapsed);
      it.best = -MATE_SCORE;
      if (limit_reached(depth, session)) {
        answer(result, session);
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
    result.interrupted = true;
    answer(result, session);
    return;
  }

  // Every iteration up to the deepest completed.
  answer(result, session);
}

void run_helper_search(SearchSession& session, QuietHistory& history) {
  session.stop_flag = 0;
  session.role = helper_role(session.helper_number, history);
  reset_search_state(session);
  age_quiet_history(history);
  session.search.time_budget = UNLIMITED_TIME;
  MoveList& root = set_up_root_moves(session);
  if (root.count == 0) return;
  RootIteration it{0, -MATE_SCORE, nullptr};
  uint32_t count_before = 0;
  for (int depth = 1; depth <= MAX_DEPTH; ++depth) {
    if (depth > 1 && skips_iteration(session.role.skips, depth)) continue;
    it.depth = depth;
    if (!search_iteration(it, count_before, session)) return;
    session.completed_line = session.search.root_lines[0];
    if (it.last_best) it.last_best->score = LAST_BEST_MOVE_SCORE;
    it.best = -MATE_SCORE;
  }
}

namespace {

// A line is reported, played as the answer and pondered on: every move of it
// must be legal. The moves come from the table on exact hits, and with
// several threads writing the table at once an entry may pair one
// position's key with another's move. Called with the line's first move
// made (a root move, legal by construction); cuts the line at the first
// later move the generator does not produce.
void keep_legal_moves(Move* line, Position& pos) {
  ScoredMove moves[MIN_STACK_ROOM];
  int made = 0;
  for (int k = 1; k < MAX_PLY && line[k] != 0; ++k) {
    MoveList list;
    init_move_list(list, moves, pos);
    generate_moves(list);
    if (!listed_in(list.begin, list.end, line[k])) {
      line[k] = 0;
      break;
    }
    make_move(pos, line[k]);
    ++made;
  }
  while (made-- > 0) take_back(pos);
}

}  // namespace

int root_line_count(const SearchSession& session) {
  // Never more lines than root moves: a line no move can fill is not shown.
  const int moves = session.search.ply_states[0].moves.count;
  return std::clamp(std::min(session.multipv.load(), moves), 1, MAX_ROOT_LINES);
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

  // The new line takes its place: score, iteration and the root pv row,
  // cut at any move that is no legal move where it stands.
  lines[choice].score = score;
  lines[choice].iteration = depth;
  std::copy(std::begin(search.ply_states[0].pv), std::end(search.ply_states[0].pv),
            lines[choice].pv);
  keep_legal_moves(lines[choice].pv, session.position);

  // Deepest first, then best score, so that the first line is always the
  // answer; lines alike keep their order.
  stable_sort_in_place(lines, lines + count, [](const RootLine& a, const RootLine& b) {
    return a.iteration > b.iteration || (a.iteration == b.iteration && a.score > b.score);
  });
}
