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

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "search/session.h"
#include "search/tt.h"

constexpr int MAX_SEARCH_THREADS = 256;
// Every thread counts its table fills in a slot of its own.
static_assert(MAX_SEARCH_THREADS <= TT_THREAD_SLOTS);

struct HelperThread;  // search/threads.cpp

// The helpers of one engine record and what they share with its main
// thread. Only search/threads.cpp reads or writes the fields.
struct HelperPool {
  HelperThread* helpers[MAX_SEARCH_THREADS - 1] = {};
  int count = 0;

  // What a helper searches: the root of the main thread's search and the
  // table it uses. Written by the main thread under the lock before a round
  // starts, read by the helpers under the lock as the round begins.
  Position root_position;
  SearchLimits root_limits;
  int32_t root_multipv = 1;
  TranspositionTable* root_table = nullptr;
  const Network* root_network = nullptr;  // the evaluation the main thread uses
  TablebaseState* root_tablebases = nullptr;

  std::mutex mutex;
  std::condition_variable round_started;  // helpers wait here between searches
  std::condition_variable helpers_idle;   // the main thread waits here for the last helper
  uint64_t round_number = 0;              // advanced to start the helpers on a search
  int busy_helpers = 0;                   // helpers still inside the current round
  std::atomic<int32_t> stop{1};           // 1: every helper must stop searching
  // A "go nodes" count of the current round (0: none), and the main thread's
  // own nodes as it last published them at a poll: a helper stops by itself
  // once all threads together reach the count, so that the sum stays close to
  // it even while the scheduler keeps the main thread waiting.
  std::atomic<uint32_t> round_node_limit{0};
  alignas(64) std::atomic<uint32_t> main_nodes{0};

  // Main-thread state: whether helpers search now, and whether they joined
  // the current (or last) search.
  bool active = false;
  bool joined = false;

  HelperPool() = default;
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;
  ~HelperPool();  // stops and joins every helper
};

// Sets the number of threads of the searches to come, 1..MAX_SEARCH_THREADS,
// starting or joining helpers. Only between searches. Returns the number in
// effect: fewer when a helper's memory or thread could not be had.
int set_search_threads(HelperPool& pool, int count);
int search_threads(const HelperPool& pool);

// Fills every helper's evaluation caches with their start contents and
// forgets its quiet-move history, as for a new game. Only between searches.
void clear_helper_caches(HelperPool& pool);

// Stops a running search's helpers and joins every helper thread, for the
// end of the session.
void join_search_threads(HelperPool& pool);
