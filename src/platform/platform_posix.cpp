// POSIX platform layer: the monotonic clocks, memory for large tables with
// its background page faulting and the raw read of standard input.
#ifndef _WIN32
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line_reader.h"
#include "platform/page_in.h"
#include "platform/platform.h"

uint32_t tick_count() {
  // The coarse clock costs a few nanoseconds (no system call) and has
  // millisecond-level resolution, which is all the search clock needs.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

uint32_t precise_tick_count() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

size_t mapped_length(size_t bytes) {
  return (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
}

// The kernel populates the pages without the thread reading or writing
// them. A kernel without the call (before 5.14) or a refusal ends the
// walk: the pages then come in at their first touch as usual.
bool populate_pages(char* at, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  return madvise(at, bytes, MADV_POPULATE_WRITE) == 0;
#else
  (void)at;
  (void)bytes;
  return false;
#endif
}

}  // namespace

void* allocate_large(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t length = mapped_length(bytes);
  // Fresh anonymous pages read as zero. One huge page more than needed lets
  // the block start on a huge-page boundary; the ends are given back.
  void* raw = mmap(nullptr, length + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  char* block;
  if (raw != MAP_FAILED) {
    char* start = static_cast<char*>(raw);
    block = reinterpret_cast<char*>((uintptr_t(start) + HUGE_PAGE_BYTES - 1) &
                                    ~uintptr_t(HUGE_PAGE_BYTES - 1));
    if (block > start) munmap(start, size_t(block - start));
    const size_t tail = size_t(start + length + HUGE_PAGE_BYTES - (block + length));
    if (tail > 0) munmap(block + length, tail);
  } else {
    // No room for the margin: the block as it comes, on ordinary pages.
    raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    block = static_cast<char*>(raw);
  }
#ifdef MADV_HUGEPAGE
  // Where transparent huge pages are granted only on request. A refusal
  // leaves ordinary pages.
  madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

// One huge page a step, so that a stop is seen soon.
void prefault_large(void* block, size_t bytes) {
  start_page_in(static_cast<char*>(block), mapped_length(bytes), HUGE_PAGE_BYTES, populate_pages);
}

void finish_prefault() { finish_page_in(); }

void free_large(void* block, size_t bytes) {
  if (block == nullptr) return;
  stop_page_in(block);
  munmap(block, mapped_length(bytes));
}

int read_standard_input(char* buf, int size) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, size_t(size));
    if (n >= 0 || errno != EINTR) return int(n);
  }
}

#endif  // _WIN32
