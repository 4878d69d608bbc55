// The threads of a parallel search. The main thread runs the search as a
// single thread would; the helper threads search the same root position at
// the same time, each with its own position, search state and evaluation
// caches, and share only the transposition table. The main thread alone
// sees the front end's events, keeps the clock, reports and answers (with a helper's
// line when a helper completed a deeper iteration before the clock ran out).
//
// The helpers are started once (when the thread count is set) and sleep
// between searches. Every call here is made from the thread that runs the
// main search, or between searches.
#pragma once

constexpr int MAX_SEARCH_THREADS = 256;

// Sets the number of threads of the searches to come, 1..MAX_SEARCH_THREADS,
// starting or joining helpers. Only between searches. Returns the number in
// effect: fewer when a helper's memory or thread could not be had.
int set_search_threads(int count);
int search_threads();

// Fills every helper's evaluation caches with their start contents and
// forgets its quiet-move history, as for a new game. Only between searches.
void clear_helper_caches();

// Stops a running search's helpers and joins every helper thread, for the
// end of the session.
void join_search_threads();
