// The search's internals: the node searches, quiescence, move ordering,
// time control and the root lines. For the search's own files and its
// tests; the rest of the engine uses search/search.h.
#pragma once

#include "search/search.h"

int32_t search_pv(int32_t alpha, int32_t beta, int ply, int depth, SearchSession& session);
int32_t search_scout(int32_t beta, int ply, int depth, SearchSession& session);
// static_score: the evaluation the caller already has, or NO_STATIC_SCORE.
constexpr int32_t NO_STATIC_SCORE = INT32_MIN;
int32_t quiesce(int32_t alpha, int32_t beta, int ply, int32_t static_score, SearchSession& session);

// Move ordering.
Move pick_next_move(MoveList& list);
void score_moves(PlyState& ply_state);
void score_quiescence_moves(PlyState& ply_state);
void store_killer(Move m, bool is_mate, PlyState& ply_state);
// A helper's history after a cut at this ply, made by the move the picker
// handed out last: that move gains, if quiet, and the quiet moves before it
// lose. Nothing where ply_state.history is not set.
void update_quiet_history(PlyState& ply_state, int depth);
// Halves every score: a helper's new search starts with what the last one
// learnt, weighted down.
void age_quiet_history(QuietHistory& history);

// Time control and the front end's events; true when the search is stopped. Called
// at every node: most calls end at the first test, inline, and only one in
// FINEST_INTERVAL_MASK + 1 counted moves (or every call past a "go nodes"
// count) goes on to poll_search_now. A helper thread's poll publishes its
// node count and looks for the stop there, within a fraction of a ms.
constexpr uint32_t FINEST_INTERVAL_MASK = 1023;
// n > this once a "go nodes" count is reached; never without one.
inline uint32_t poll_node_limit(const SearchSession& session) {
  return uint32_t(session.limits.nodes) - 1u;
}
bool poll_search_now(SearchSession& session);
// Acts on the front end's events not seen yet (the clock at "ponderhit",
// the end of the search at "stop", "quit", "ucinewgame" and, for a search
// awaiting "stop", the end of input). False when there were none.
bool take_signals(SearchSession& session);
inline bool poll_search(SearchSession& session) {
  const uint32_t n = session.search.stats.node_count;
  if ((n & FINEST_INTERVAL_MASK) != 0 && n <= poll_node_limit(session)) return false;
  return poll_search_now(session);
}
// The ms allowed for a search of the side to move `side` under `limits`;
// UNLIMITED_TIME when only depth, nodes, mate or "infinite" end it.
// `move_overhead` ms of a clock are kept back for the reply's transit.
constexpr int32_t UNLIMITED_TIME = INT32_MAX;
int32_t compute_time_budget(const SearchLimits& limits, int side, int32_t move_overhead);
// The figures of the progress line at this point of the search.
SearchProgress search_progress(const SearchSession& session);

// The helper threads' part of a search (search/threads.cpp), through the
// main thread's session and its helper pool (nothing without one). The main
// thread starts them on its root once the root moves and the time budget
// are known (they join only a search that has time for them), and stops
// them (waiting until none touches the table any more) before it answers.
void start_helpers(const SearchSession& main);
void stop_helpers(const SearchSession& main);
// Tells the helpers to stop without waiting for them.
void signal_helpers_stop(const SearchSession& main);
// The nodes of the running helpers, as last published by each.
uint32_t helper_nodes(const SearchSession& main);
// Adds the counters of the last search's helpers, if they joined it; only
// after stop_helpers.
void add_helper_statistics(const SearchSession& main, SearchStats& total);
// The main thread's nodes, for the helpers' share of a "go nodes" count.
void publish_main_nodes(const SearchSession& main, uint32_t nodes);
// The deepest line of the helpers' complete iterations in the last search,
// when it is deeper than `depth`; null otherwise (or when no helper joined).
// Only after stop_helpers.
const RootLine* deeper_helper_line(const SearchSession& main, int depth);
// A helper's poll: publishes its nodes and sees the stop, or the "go nodes"
// count reached by all threads together.
bool poll_helper(SearchSession& session);
// A helper's whole search, from the root copied into its record, ordering
// by its own quiet-move history.
void run_helper_search(SearchSession& session, QuietHistory& history);

// Root bookkeeping.
void record_root_line(int depth, int32_t score, SearchSession& session);
// How many root lines are shown: MultiPV, never more than the root moves.
int root_line_count(const SearchSession& session);
