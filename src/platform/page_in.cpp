/*
 * Runs one helper thread that applies a caller's step function to successive chunks of a block.
 * The single shared record is rewritten only once the previous thread has been joined, so the
 * walking thread reads its plain fields without a lock; the stop flag alone is atomic.
 */
#include "platform/page_in.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace {

struct PageIn {
  std::thread thread;
  std::atomic<bool> stop{false};
  char* begin = nullptr;
  size_t length = 0;
  size_t step_bytes = 0;
  PageInStep step = nullptr;
};
PageIn walk;

// A stop is seen between two steps.
void walk_pages() {
  for (size_t done = 0; done < walk.length; done += walk.step_bytes) {
    if (walk.stop.load(std::memory_order_relaxed)) break;
    // The last step may be shorter: 10 bytes in steps of 4 go as 4, 4 and 2.
    if (!walk.step(walk.begin + done, std::min(walk.step_bytes, walk.length - done))) break;
  }
}

void join_walk() {
  if (walk.thread.joinable()) walk.thread.join();
}

void stop_walk() {
  walk.stop.store(true, std::memory_order_relaxed);
  join_walk();
}

}  // namespace

void start_page_in(char* begin, size_t length, size_t step_bytes, PageInStep step) {
  // The last walk is stopped and joined when the process ends, so that no
  // thread is left unjoined behind it.
  static const bool joined_at_exit = std::atexit(stop_walk) == 0;
  (void)joined_at_exit;
  stop_walk();
  walk.begin = nullptr;
  if (begin == nullptr || length == 0 || step_bytes == 0) return;
  walk.begin = begin;
  walk.length = length;
  walk.step_bytes = step_bytes;
  walk.step = step;
  // Cleared only after the join above: stop_walk leaves the flag set, and a new thread would quit
  // at once.
  walk.stop.store(false, std::memory_order_relaxed);
  try {
    walk.thread = std::thread(walk_pages);
  } catch (const std::system_error&) {
  }
}

void finish_page_in() { join_walk(); }

void stop_page_in(const void* block) {
  if (block == nullptr || block != walk.begin) return;
  stop_walk();
  walk.begin = nullptr;
}
