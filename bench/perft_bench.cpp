// Perft speed on four positions of the standard suite: the leaf count of
// each run and leaf nodes per second. Runs through perft itself, so the
// per-node clock reads of the timing columns are part of what is measured.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "diag/diag.h"
#include "diag/report.h"
#include "position/tables.h"

namespace {

void build_tables_once() {
  // Another benchmark may have built them already; building again would
  // draw new hash keys under positions that other benchmarks hold.
  if (king_attacks[0] == 0) init_static_tables();
}

void perft_position(benchmark::State& state, const char* fen, int depth) {
  build_tables_once();
  auto pos = std::make_unique<Position>();
  if (!read_valid_fen(*pos, fen)) {
    state.SkipWithError("FEN rejected");
    return;
  }
  int64_t leaves = 0;
  for (auto _ : state) {
    clear_perft_frames();
    perft(depth, 0, *pos, nullptr);
    leaves = perft_frames[depth - 1].all;
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["leaves"] = double(leaves);
  state.counters["leaves_per_second"] =
      benchmark::Counter(double(leaves) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(perft_position, start_d6,
                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perft_position, kiwipete_d5,
                  "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perft_position, rook_endgame_d6, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perft_position, promotions_d5,
                  "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5)
    ->Unit(benchmark::kMillisecond);
