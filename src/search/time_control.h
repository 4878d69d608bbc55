// Time control (search/time_control.cpp): the time budget of a search, the
// poll that keeps its clock and sees the front end's events, and the figures
// of a progress line.
#pragma once

#include "search/search.h"

// The clock and the front end's events; true when the search is stopped.
// Called at every node: most calls end at the first test, inline, and only one in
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
// `move_overhead` ms of a clock are kept back for the reply's transit; a
// clock's plan (not "movetime") is taken at `slow_mover` percent, still
// within what the clock leaves.
constexpr int32_t UNLIMITED_TIME = INT32_MAX;
int32_t compute_time_budget(const SearchLimits& limits, int side, int32_t move_overhead,
                            int32_t slow_mover);
// The figures of the progress line at this point of the search.
SearchProgress search_progress(const SearchSession& session);
