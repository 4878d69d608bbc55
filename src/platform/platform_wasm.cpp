// WebAssembly platform layer (Emscripten, with its threads): the host's
// millisecond clock, large tables from the module's own heap, and standard
// input read from a byte ring in the module's memory that
// platform_wasm_pre.js fills (from the page's ring in a browser, by a reader
// thread under Node). Standard output and error are Emscripten's, line by
// line to the host. The engine runs on threads of its own (the module's
// main thread only serves them), so its input thread may block on the ring.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/line_reader.h"
#include "platform/page_in.h"
#include "platform/platform.h"

// clang-format off
// Blocks until input waits in the ring at `ring`, then copies up to size
// bytes to buf; 0 at the end.
EM_JS(int, wasm_input_read, (char* ring, char* buf, int size), {
  var memory = wasmMemory.buffer;
  return ZentrikInputRing.read(ZentrikInputRing.views(memory, ring), new Uint8Array(memory), buf,
                               size);
});
// clang-format on

namespace {

// The ring of input_ring.js: four control words, then 64 KB of data. It is
// filled from the first read on.
constexpr int INPUT_RING_BYTES = 16 + (1 << 16);
alignas(16) char input_ring[INPUT_RING_BYTES];
bool input_started = false;

// Table blocks are aligned like the native ones' cache lines.
constexpr size_t TABLE_ALIGNMENT = 64;

// The host commits the module's fresh memory page by page at the first
// write, each fault costing some microseconds: in a search that took some
// 20 % of the node rate of 4 threads over a fresh 256 MB table in
// Chromium (docs/INPUT_THREAD.md). As natively, a thread of its own writes
// every page of a new table ahead of the search: an atomic compare-exchange
// of each page's first word with 0 for 0 writes the page without changing
// it, so the search may already use the table meanwhile.
constexpr size_t HOST_PAGE_BYTES = 4096;
bool write_page(char* at, size_t) {
  uint64_t expected = 0;
  __atomic_compare_exchange_n(reinterpret_cast<uint64_t*>(at), &expected, uint64_t(0), false,
                              __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  return true;
}

}  // namespace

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

void prefault_large(void* block, size_t bytes) {
  start_page_in(static_cast<char*>(block), bytes, HOST_PAGE_BYTES, write_page);
}

void finish_prefault() { finish_page_in(); }

void free_large(void* block, size_t) {
  stop_page_in(block);
  std::free(block);
}

int read_standard_input(char* buf, int size) {
  if (!input_started) {
    input_started = true;
    MAIN_THREAD_EM_ASM(
        {
          if ($1 < ZentrikInputRing.BYTES) throw new Error('the input ring does not fit');
          zentrikStartInput($0);
        },
        input_ring, INPUT_RING_BYTES);
  }
  return wasm_input_read(input_ring, buf, size);
}
