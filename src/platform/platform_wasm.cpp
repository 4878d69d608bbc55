// WebAssembly platform layer (Emscripten): the host's millisecond clock,
// large tables from the module's own heap, and standard input read from the
// shared byte ring that platform_wasm_pre.js sets up (the page writes it in
// a browser, a reader thread under Node). Standard output and error are
// Emscripten's, line by line to the host.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/line_reader.h"
#include "platform/platform.h"

// clang-format off
// Blocks until input waits, then copies up to size bytes to buf; 0 at the end.
EM_JS(int, wasm_input_read, (char* buf, int size), {
  var ring = zentrikInputRing();
  return ring ? ZentrikInputRing.read(ring, HEAPU8, buf, size) : 0;
});
// clang-format on

namespace {

// Set by detach_standard_input: from then on the input is at its end,
// whatever the ring holds.
bool input_detached = false;

// Table blocks are aligned like the native ones' cache lines.
constexpr size_t TABLE_ALIGNMENT = 64;

}  // namespace

// Built without thread support: std::thread could not start.
bool can_start_threads() { return false; }

// The host's monotonic clock (performance.now() in a worker, to some
// microseconds in a cross-origin isolated page; process.hrtime() under
// Node): fine enough for both readings.
uint32_t tick_count() { return uint32_t(uint64_t(emscripten_get_now())); }

uint32_t precise_tick_count() { return tick_count(); }

void* allocate_large(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t length = (bytes + TABLE_ALIGNMENT - 1) & ~(TABLE_ALIGNMENT - 1);
  // The module's memory beyond the heap's break has never been handed out
  // (Emscripten's malloc never gives memory back to the break) and reads as
  // zero, as fresh WebAssembly pages do: only the part of the block below
  // the old break needs clearing. A table that has not been touched yet
  // then costs the host no memory, as natively.
  char* const old_break = static_cast<char*>(sbrk(0));
  char* const block = static_cast<char*>(std::aligned_alloc(TABLE_ALIGNMENT, length));
  if (block != nullptr && block < old_break)
    std::memset(block, 0, std::min(length, size_t(old_break - block)));
  return block;
}

// The module's memory is the host's to page in: there is nothing to fault
// in ahead and no thread to do it.
void prefault_large(void*, size_t) {}

void finish_prefault() {}

void free_large(void* block, size_t) { std::free(block); }

void detach_standard_input() { input_detached = true; }

int read_standard_input(char* buf, int size) {
  if (input_detached) return 0;
  return wasm_input_read(buf, size);
}
