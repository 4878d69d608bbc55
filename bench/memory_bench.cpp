// What one random memory read costs on this machine, in a block from the
// same large-page allocator as the transposition table. Each iteration is
// one load whose address comes from the load before, so the time per
// iteration is the full latency, nothing overlapped: at 256 MB it is what a
// table probe waits when its line was not requested in time, at 4 to 8 MB
// what the evaluation caches' entries cost when they have left the cache.
//
//   build/release/zentrik_bench --benchmark_filter=RandomRead
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr size_t LINE_BYTES = 64;

void BM_RandomRead(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) << 20;
  char* block = static_cast<char*>(allocate_large(bytes));
  if (block == nullptr) {
    state.SkipWithError("no memory");
    return;
  }
  // One cycle through every line in a random order: each line holds the
  // address of the next.
  const size_t lines = bytes / LINE_BYTES;
  std::vector<uint32_t> order(lines);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  for (size_t i = 0; i < lines; ++i)
    *reinterpret_cast<char**>(block + order[i] * LINE_BYTES) =
        block + order[(i + 1) % lines] * LINE_BYTES;
  char* at = block;
  for (auto _ : state) {
    at = *reinterpret_cast<char**>(at);
    benchmark::DoNotOptimize(at);
  }
  free_large(block, bytes);
}
BENCHMARK(BM_RandomRead)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
