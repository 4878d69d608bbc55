// The helper threads of a parallel search: their records, their sleep
// between searches, and the start and stop of their part of a search.
#include "search/threads.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "search/helpers.h"
#include "search/root.h"

struct HelperThread {
  SearchSession session;   // the helper's own record, never touched by others
  QuietHistory history{};  // the helper's quiet-move history
  // Its node count as the main thread sees it, on a cache line apart from
  // the record the helper reads at every node.
  alignas(64) std::atomic<uint32_t> nodes{0};
  std::thread thread;
  bool quit = false;  // under the lock: the thread is to end
};

namespace {

// Helpers join only a search of at least this many ms (or one without a
// clock): a shorter search gains little from them, and on a loaded machine
// waking and stopping them can cost some ms of a clock that has none to
// spare.
constexpr int32_t MIN_HELPER_BUDGET_MS = 50;

void helper_loop(HelperPool* pool, HelperThread* helper, uint64_t seen) {
  SearchSession& session = helper->session;
  tt_set_thread_slot(session.helper_number);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(pool->mutex);
      pool->round_started.wait(lock, [&] { return helper->quit || pool->round_number != seen; });
      if (helper->quit) return;
      seen = pool->round_number;
      // The root and its searchmoves; no limit of the main thread's applies.
      session.position = pool->root_position;
      session.limits = SearchLimits{};
      std::copy(std::begin(pool->root_limits.searchmoves), std::end(pool->root_limits.searchmoves),
                session.limits.searchmoves);
      session.multipv = pool->root_multipv;
      session.tt = pool->root_table;
      session.caches.network = pool->root_network;
      session.tb = pool->root_tablebases;
      session.completed_line.iteration = 0;  // nothing of an earlier search or round
    }
    // A helper that wakes only after the stop searches nothing.
    if (pool->stop.load(std::memory_order_relaxed) == 0)
      run_helper_search(session, helper->history);
    else
      session.search.stats = SearchStats{};
    helper->nodes.store(session.search.stats.node_count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (--pool->busy_helpers == 0) pool->helpers_idle.notify_all();
  }
}

// A new helper with its own record and caches; false when its memory or
// its thread cannot be had.
bool add_helper(HelperPool& pool) {
  HelperThread* helper = new (std::nothrow) HelperThread();
  if (helper == nullptr) return false;
  if (!allocate_eval_caches(helper->session.caches)) {
    delete helper;
    return false;
  }
  helper->session.helper_number = pool.count + 1;
  helper->session.pool = &pool;
  helper->session.stop_flag = 1;
  uint64_t seen;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    seen = pool.round_number;
  }
  try {
    helper->thread = std::thread(helper_loop, &pool, helper, seen);
  } catch (const std::system_error&) {
    free_eval_caches(helper->session.caches);
    delete helper;
    return false;
  }
  pool.helpers[pool.count++] = helper;
  return true;
}

// Joins the newest helpers until `count` are left. Only between searches.
void remove_helpers(HelperPool& pool, int count) {
  if (count >= pool.count) return;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (int i = count; i < pool.count; ++i) pool.helpers[i]->quit = true;
  }
  pool.round_started.notify_all();
  for (int i = count; i < pool.count; ++i) {
    pool.helpers[i]->thread.join();
    free_eval_caches(pool.helpers[i]->session.caches);
    delete pool.helpers[i];
    pool.helpers[i] = nullptr;
  }
  pool.count = count;
}

// Starts every helper on a round: under the lock, `set_up` writes what the
// round searches, the helpers count as busy, the stop is lifted and the
// round number advances; then they are woken.
template <typename SetUp>
void open_round(HelperPool& pool, SetUp set_up) {
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    set_up();
    pool.busy_helpers = pool.count;
    pool.stop.store(0, std::memory_order_relaxed);
    ++pool.round_number;
  }
  pool.round_started.notify_all();
  pool.active = true;
}

void stop_pool(HelperPool& pool) {
  if (!pool.active) return;
  pool.stop.store(1, std::memory_order_relaxed);
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.helpers_idle.wait(lock, [&] { return pool.busy_helpers == 0; });
  pool.active = false;
}

// The helpers' nodes as each last published them; from any thread of a
// running search (the pool does not change during one).
uint32_t published_helper_nodes(const HelperPool& pool) {
  uint32_t sum = 0;
  for (int i = 0; i < pool.count; ++i)
    sum += pool.helpers[i]->nodes.load(std::memory_order_relaxed);
  return sum;
}

// The pool whose helpers joined the session's search, or null.
const HelperPool* joined_pool(const SearchSession& session) {
  const HelperPool* pool = session.pool;
  return pool != nullptr && pool->joined ? pool : nullptr;
}

}  // namespace

HelperPool::~HelperPool() { join_search_threads(*this); }

int set_search_threads(HelperPool& pool, int count) {
  if (count < 1) count = 1;
  if (count > MAX_SEARCH_THREADS) count = MAX_SEARCH_THREADS;
  remove_helpers(pool, count - 1);
  while (pool.count < count - 1 && add_helper(pool)) {
  }
  return pool.count + 1;
}

int search_threads(const HelperPool& pool) { return pool.count + 1; }

void start_helpers(const SearchSession& main) {
  HelperPool* pool = main.pool;
  if (pool == nullptr) return;
  pool->joined = false;
  if (pool->count == 0 || main.search.time_budget < MIN_HELPER_BUDGET_MS) return;
  pool->joined = true;
  open_round(*pool, [&] {
    pool->root_position = main.position;
    pool->root_limits = main.limits;
    pool->root_multipv = main.multipv;
    pool->root_table = main.tt;
    pool->root_network = main.caches.network;
    pool->root_tablebases = main.tb;
    pool->round_node_limit.store(uint32_t(main.limits.nodes), std::memory_order_relaxed);
    pool->main_nodes.store(0, std::memory_order_relaxed);
    for (int i = 0; i < pool->count; ++i)
      pool->helpers[i]->nodes.store(0, std::memory_order_relaxed);
  });
}

void signal_helpers_stop(const SearchSession& main) {
  HelperPool* pool = main.pool;
  if (pool != nullptr && pool->active) pool->stop.store(1, std::memory_order_relaxed);
}

void stop_helpers(const SearchSession& main) {
  if (main.pool != nullptr) stop_pool(*main.pool);
}

uint32_t helper_nodes(const SearchSession& main) {
  const HelperPool* pool = main.pool;
  return pool != nullptr && pool->active ? published_helper_nodes(*pool) : 0;
}

void add_helper_statistics(const SearchSession& main, SearchStats& total) {
  constexpr int FIELDS = sizeof(SearchStats) / sizeof(uint32_t);
  static_assert(sizeof(SearchStats) == FIELDS * sizeof(uint32_t));
  const HelperPool* pool = joined_pool(main);
  if (pool == nullptr) return;
  for (int i = 0; i < pool->count; ++i) {
    uint32_t sum[FIELDS], add[FIELDS];
    std::memcpy(sum, &total, sizeof total);
    std::memcpy(add, &pool->helpers[i]->session.search.stats, sizeof total);
    for (int k = 0; k < FIELDS; ++k) sum[k] += add[k];
    std::memcpy(&total, sum, sizeof total);
  }
}

const RootLine* deeper_helper_line(const SearchSession& main, int depth) {
  const HelperPool* pool = joined_pool(main);
  if (pool == nullptr) return nullptr;
  const RootLine* deepest = nullptr;
  for (int i = 0; i < pool->count; ++i) {
    const RootLine& line = pool->helpers[i]->session.completed_line;
    if (line.iteration <= depth || line.pv[0] == 0) continue;
    if (deepest == nullptr || line.iteration > deepest->iteration ||
        (line.iteration == deepest->iteration && line.score > deepest->score))
      deepest = &line;
  }
  return deepest;
}

void publish_main_nodes(const SearchSession& main, uint32_t nodes) {
  HelperPool* pool = main.pool;
  if (pool != nullptr && pool->active) pool->main_nodes.store(nodes, std::memory_order_relaxed);
}

bool poll_helper(SearchSession& session) {
  HelperPool& pool = *session.pool;
  pool.helpers[session.helper_number - 1]->nodes.store(session.search.stats.node_count,
                                                       std::memory_order_relaxed);
  if (pool.stop.load(std::memory_order_relaxed) != 0) session.stop_flag = 1;
  const uint32_t limit = pool.round_node_limit.load(std::memory_order_relaxed);
  if (limit != 0 &&
      pool.main_nodes.load(std::memory_order_relaxed) + published_helper_nodes(pool) >= limit)
    session.stop_flag = 1;
  return session.stop_flag != 0;
}

void clear_helper_caches(HelperPool& pool) {
  for (int i = 0; i < pool.count; ++i) {
    clear_eval_caches(pool.helpers[i]->session.caches);
    pool.helpers[i]->history = QuietHistory{};
  }
}

void join_search_threads(HelperPool& pool) {
  stop_pool(pool);
  remove_helpers(pool, 0);
}
