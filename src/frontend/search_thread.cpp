// The search thread, its hand-over from the input thread, and the table
// work that waits for the end of a search.
#include "frontend/search_thread.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

// The thread outlives each search: it sleeps, takes one job, runs it without holding the mutex and
// sleeps again. `job` is tested before `end`, so a search already handed over is still run when
// the end is asked for.
void search_thread_loop(Engine& engine) {
  SearchRunner& runner = engine.runner;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(runner.mutex);
      // The condition is tested under the mutex before sleeping, so a job posted before the thread
      // gets here is not missed.
      runner.wake.wait(lock, [&] { return runner.job || runner.end; });
      if (!runner.job) return;
      runner.job = false;
    }
    run_search(engine);
    // Set before `busy` is cleared under the mutex, so a thread that then sees `busy` false also
    // sees the flag.
    engine.stop_flag = 1;
    {
      std::lock_guard<std::mutex> lock(runner.mutex);
      runner.busy = false;
    }
    runner.idle.notify_all();
  }
}

bool start_runner(Engine& engine) {
  SearchRunner& runner = engine.runner;
  // A thread left from an earlier search is used again.
  if (runner.thread.joinable()) return true;
  try {
    runner.thread = std::thread(search_thread_loop, std::ref(engine));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void wait_until_idle(SearchRunner& runner) {
  std::unique_lock<std::mutex> lock(runner.mutex);
  runner.idle.wait(lock, [&] { return !runner.busy; });
}

// What was set during the search and waited for its end.
void after_search(Engine& engine) {
  // Cleared first, so this work is done once per search. The new table comes before the clearing,
  // which then acts on the table that stays. Of several sizes set during one search, say 128 and
  // then 256, only the last is allocated.
  engine.runner.started = false;
  if (engine.hash_pending) {
    replace_table(engine, engine.hash_pending);
    engine.hash_pending = 0;
  }
  if (engine.clear_hash_pending) clear_hash(engine);
  if (engine.syzygy_path_pending) load_syzygy_path(engine);
  if (engine.eval_file_pending) load_eval_file(engine);
}

void print_tablebase_note(const char* text) {
  OutputLock lock(output_mutex());
  std::printf("info string %s\n", text);
  std::fflush(stdout);
}

}  // namespace

std::mutex& output_mutex() {
  // Built at the first call, which C++ makes safe even when two threads make it together.
  static std::mutex mutex;
  return mutex;
}

void start_search(Engine& engine) {
  SearchRunner& runner = engine.runner;
  // Signals are cleared before the job is posted; cleared later, a "stop" sent right after "go"
  // could be lost.
  engine.signals.events.store(0, std::memory_order_relaxed);
  engine.stop_flag = 0;
  engine.root_shown = engine.position;
  runner.answered.store(false, std::memory_order_relaxed);
  if (!start_runner(engine)) {
    // `started` stays false on this path, so later calls find no search to wait for.
    run_search(engine);
    engine.stop_flag = 1;
    after_search(engine);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(runner.mutex);
    runner.job = true;
    // Set here and not by the search thread, which may not have woken yet when the next line asks
    // whether a search runs.
    runner.busy = true;
  }
  runner.started = true;
  runner.wake.notify_one();
}

bool search_running(Engine& engine) {
  SearchRunner& runner = engine.runner;
  // `started` stays true after the search ends until `after_search` has run, so waiting work is
  // not skipped.
  if (!runner.started) return false;
  {
    std::unique_lock<std::mutex> lock(runner.mutex);
    // An answered search may still be finishing; the wait below covers that rest, so false means
    // the engine can be changed.
    if (runner.busy && !runner.answered.load(std::memory_order_acquire)) return true;
    runner.idle.wait(lock, [&] { return !runner.busy; });
  }
  after_search(engine);
  return false;
}

void wait_for_search(Engine& engine) {
  if (!engine.runner.started) return;
  wait_until_idle(engine.runner);
  after_search(engine);
}

void end_search_threads(Engine& engine) {
  SearchRunner& runner = engine.runner;
  wait_for_search(engine);
  if (runner.thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(runner.mutex);
      runner.end = true;
    }
    runner.wake.notify_one();
    runner.thread.join();
    // Reset so that a thread started later does not leave its loop at once.
    runner.end = false;
  }
  join_search_threads(engine.helpers);
  stop_tablebase_check(engine.tablebases);
}

void start_search_threads(Engine& engine) {
  const int started = set_search_threads(engine.helpers, engine.threads);
  if (started == engine.threads) return;
  OutputLock lock(output_mutex());
  std::printf("info string ERROR: Could only start %d of %d threads\n", started, engine.threads);
  std::fflush(stdout);
  // The count becomes what really runs: with 8 asked for and 5 started, it is 5.
  engine.threads = started;
}

void clear_hash(Engine& engine) {
  tt_clear(engine.table);
  clear_eval_caches(engine.caches);
  clear_helper_caches(engine.helpers);
  engine.clear_hash_pending = 0;
}

void load_syzygy_path(Engine& engine) {
  engine.syzygy_path_pending = 0;
  engine.tablebases.verify = engine.syzygy_verify;
  // Called without the output lock: the note callback takes it, and a std::mutex must not be
  // locked twice by one thread.
  const TablebaseLoad load =
      load_tablebases(engine.tablebases, engine.syzygy_path, print_tablebase_note);
  {
    OutputLock lock(output_mutex());
    std::printf(
        "info string Syzygy tablebases: %d WDL and %d DTZ tables found, largest %d pieces\n",
        load.wdl_tables, load.dtz_tables, load.largest);
    std::fflush(stdout);
  }
  // After the line: the check's own lines follow it.
  start_tablebase_check(engine.tablebases);
}

void load_eval_file(Engine& engine) {
  engine.eval_file_pending = 0;
  const char* path = engine.eval_file;
  if (*path == 0 || std::strcmp(path, "<empty>") == 0 ||
      std::strcmp(path, ZENTRIK_BUILTIN_NETWORK) == 0) {
    // Null stands for the built-in network; a network loaded earlier keeps its memory for the next
    // file.
    engine.network = nullptr;
    OutputLock lock(output_mutex());
    std::printf("info string NNUE network %s (built in)\n", builtin_network().name);
    std::fflush(stdout);
    return;
  }
  if (engine.loaded_network == nullptr) engine.loaded_network = new (std::nothrow) Network;
  const char* fault = engine.loaded_network == nullptr
                          ? "no memory for it"
                          : read_network_file(path, *engine.loaded_network);
  // A failed check leaves the loaded network as it was, which may be the
  // one in use.
  if (fault == nullptr) engine.network = engine.loaded_network;
  OutputLock lock(output_mutex());
  if (fault == nullptr)
    std::printf("info string NNUE network %s from %s\n", engine.network->name, path);
  else
    std::printf("info string ERROR: EvalFile %s: %s; keeping %s\n", path, fault,
                engine.network != nullptr ? engine.network->name : ZENTRIK_BUILTIN_NETWORK);
  std::fflush(stdout);
}

void replace_table(Engine& engine, int mb) {
  if (tt_allocate(engine.table, mb)) return;
  OutputLock lock(output_mutex());
  std::printf("info string ERROR: Could not initialise transposition table\n");
  std::fflush(stdout);
}
