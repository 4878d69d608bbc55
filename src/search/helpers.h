// The helper threads' part of a search (search/threads.cpp): what the main
// thread's root and time control ask of them, and a helper's own poll. The
// front end manages the pool itself through search/threads.h.
#pragma once

#include "search/session.h"

// Through the main thread's session and its helper pool (nothing without
// one). The main thread starts them on its root once the root moves and the time budget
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
