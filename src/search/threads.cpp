// The helper threads of a parallel search: their records, their sleep
// between searches, and the start and stop of their part of a search.
#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "search/search_internal.h"

namespace {

constexpr int MAX_HELPERS = MAX_SEARCH_THREADS - 1;

struct HelperThread {
  SearchSession session;   // the helper's own record, never touched by others
  QuietHistory history{};  // the helper's quiet-move history
  // Its node count as the main thread sees it, on a cache line apart from
  // the record the helper reads at every node.
  alignas(64) std::atomic<uint32_t> nodes{0};
  std::thread thread;
  bool quit = false;  // under the lock: the thread is to end
};

HelperThread* helpers[MAX_HELPERS];
int helper_count = 0;

// What a helper searches: the root of the main thread's search. Written by
// the main thread under the lock before a round starts, read by the helpers
// under the lock as the round begins.
Position root_position;
SearchLimits root_limits;
int32_t root_multipv = 1;

std::mutex pool_mutex;
std::condition_variable round_started;  // helpers wait here between searches
std::condition_variable helpers_idle;   // the main thread waits here for the last helper
uint64_t round_number = 0;              // advanced to start the helpers on a search
int busy_helpers = 0;                   // helpers still inside the current round
std::atomic<int32_t> helpers_stop{1};   // 1: every helper must stop searching
// A "go nodes" count of the current round (0: none), and the main thread's
// own nodes as it last published them at a poll: a helper stops by itself
// once all threads together reach the count, so that the sum stays close to
// it even while the scheduler keeps the main thread waiting.
std::atomic<uint32_t> round_node_limit{0};
alignas(64) std::atomic<uint32_t> main_nodes{0};

// Helpers join only a search of at least this many ms (or one without a
// clock): a shorter search gains little from them, and on a loaded machine
// waking and stopping them can cost some ms of a clock that has none to
// spare.
constexpr int32_t MIN_HELPER_BUDGET_MS = 50;

// Main-thread state: whether helpers search now, and whether they joined
// the current (or last) search.
bool helpers_active = false;
bool helpers_joined = false;

void helper_loop(HelperThread* helper, uint64_t seen) {
  SearchSession& session = helper->session;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(pool_mutex);
      round_started.wait(lock, [&] { return helper->quit || round_number != seen; });
      if (helper->quit) return;
      seen = round_number;
      // The root and its searchmoves; no limit of the main thread's applies.
      session.position = root_position;
      session.limits = SearchLimits{};
      std::copy(std::begin(root_limits.searchmoves), std::end(root_limits.searchmoves),
                session.limits.searchmoves);
      session.multipv = root_multipv;
      session.completed_line.iteration = 0;  // nothing of an earlier search or round
    }
    // A helper that wakes only after the stop searches nothing.
    if (helpers_stop.load(std::memory_order_relaxed) == 0)
      run_helper_search(session);
    else
      session.search.stats = SearchStats{};
    helper->nodes.store(session.search.stats.node_count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(pool_mutex);
    if (--busy_helpers == 0) helpers_idle.notify_all();
  }
}

// A new helper with its own record and caches; false when its memory or
// its thread cannot be had.
bool add_helper() {
  // Where no thread can start (a WebAssembly build without threads) the
  // search stays on the main thread alone.
  if (!can_start_threads()) return false;
  HelperThread* helper = new (std::nothrow) HelperThread();
  if (helper == nullptr) return false;
  if (!allocate_eval_caches(helper->session.caches)) {
    delete helper;
    return false;
  }
  helper->session.helper_number = helper_count + 1;
  helper->session.history = &helper->history;
  helper->session.stop_flag = 1;
  uint64_t seen;
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    seen = round_number;
  }
  try {
    helper->thread = std::thread(helper_loop, helper, seen);
  } catch (const std::system_error&) {
    free_eval_caches(helper->session.caches);
    delete helper;
    return false;
  }
  helpers[helper_count++] = helper;
  return true;
}

// Joins the newest helpers until `count` are left. Only between searches.
void remove_helpers(int count) {
  if (count >= helper_count) return;
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    for (int i = count; i < helper_count; ++i) helpers[i]->quit = true;
  }
  round_started.notify_all();
  for (int i = count; i < helper_count; ++i) {
    helpers[i]->thread.join();
    free_eval_caches(helpers[i]->session.caches);
    delete helpers[i];
    helpers[i] = nullptr;
  }
  helper_count = count;
}

// Starts every helper on a round: under the lock, `set_up` writes what the
// round searches, the helpers count as busy, the stop is lifted and the
// round number advances; then they are woken.
template <typename SetUp>
void open_round(SetUp set_up) {
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    set_up();
    busy_helpers = helper_count;
    helpers_stop.store(0, std::memory_order_relaxed);
    ++round_number;
  }
  round_started.notify_all();
  helpers_active = true;
}

}  // namespace

int set_search_threads(int count) {
  if (count < 1) count = 1;
  if (count > MAX_SEARCH_THREADS) count = MAX_SEARCH_THREADS;
  remove_helpers(count - 1);
  while (helper_count < count - 1 && add_helper()) {
  }
  return helper_count + 1;
}

int search_threads() { return helper_count + 1; }

void start_helpers(const SearchSession& main) {
  helpers_joined = false;
  if (helper_count == 0 || main.search.time_budget < MIN_HELPER_BUDGET_MS) return;
  helpers_joined = true;
  open_round([&] {
    root_position = main.position;
    root_limits = main.limits;
    root_multipv = main.multipv;
    round_node_limit.store(uint32_t(main.limits.nodes), std::memory_order_relaxed);
    main_nodes.store(0, std::memory_order_relaxed);
    for (int i = 0; i < helper_count; ++i) helpers[i]->nodes.store(0, std::memory_order_relaxed);
  });
}

void signal_helpers_stop() {
  if (helpers_active) helpers_stop.store(1, std::memory_order_relaxed);
}

void stop_helpers() {
  if (!helpers_active) return;
  helpers_stop.store(1, std::memory_order_relaxed);
  std::unique_lock<std::mutex> lock(pool_mutex);
  helpers_idle.wait(lock, [] { return busy_helpers == 0; });
  helpers_active = false;
}

namespace {

// The helpers' nodes as each last published them; from any thread of a
// running search (the pool does not change during one).
uint32_t published_helper_nodes() {
  uint32_t sum = 0;
  for (int i = 0; i < helper_count; ++i) sum += helpers[i]->nodes.load(std::memory_order_relaxed);
  return sum;
}

}  // namespace

uint32_t helper_nodes() { return helpers_active ? published_helper_nodes() : 0; }

void add_helper_statistics(SearchStats& total) {
  constexpr int FIELDS = sizeof(SearchStats) / sizeof(uint32_t);
  static_assert(sizeof(SearchStats) == FIELDS * sizeof(uint32_t));
  if (!helpers_joined) return;
  for (int i = 0; i < helper_count; ++i) {
    uint32_t sum[FIELDS], add[FIELDS];
    std::memcpy(sum, &total, sizeof total);
    std::memcpy(add, &helpers[i]->session.search.stats, sizeof total);
    for (int k = 0; k < FIELDS; ++k) sum[k] += add[k];
    std::memcpy(&total, sum, sizeof total);
  }
}

const RootLine* deeper_helper_line(int depth) {
  if (!helpers_joined) return nullptr;
  const RootLine* deepest = nullptr;
  for (int i = 0; i < helper_count; ++i) {
    const RootLine& line = helpers[i]->session.completed_line;
    if (line.iteration <= depth || line.pv[0] == 0) continue;
    if (deepest == nullptr || line.iteration > deepest->iteration ||
        (line.iteration == deepest->iteration && line.score > deepest->score))
      deepest = &line;
  }
  return deepest;
}

void publish_main_nodes(uint32_t nodes) {
  if (helpers_active) main_nodes.store(nodes, std::memory_order_relaxed);
}

bool poll_helper(SearchSession& session) {
  const int number = session.helper_number;
  helpers[number - 1]->nodes.store(session.search.stats.node_count, std::memory_order_relaxed);
  if (helpers_stop.load(std::memory_order_relaxed) != 0) session.stop_flag = 1;
  const uint32_t limit = round_node_limit.load(std::memory_order_relaxed);
  if (limit != 0 && main_nodes.load(std::memory_order_relaxed) + published_helper_nodes() >= limit)
    session.stop_flag = 1;
  return session.stop_flag != 0;
}

void clear_helper_caches() {
  for (int i = 0; i < helper_count; ++i) {
    clear_eval_caches(helpers[i]->session.caches);
    helpers[i]->history = QuietHistory{};
  }
}

void join_search_threads() {
  stop_helpers();
  remove_helpers(0);
}
