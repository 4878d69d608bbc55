// Cost of the static evaluation and of the pawn analysis per call, with the
// caches cold (the position's entries made to miss) and warm.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "eval/eval_caches.h"
#include "position/tables.h"

namespace {

// The benchmarks' caches, taken once.
const EvalCaches& test_caches() {
  // A failed allocation aborts here, so no benchmark ever runs with half-built caches.
  static EvalCaches caches = [] {
    EvalCaches c{};
    if (!allocate_eval_caches(c)) std::abort();
    return c;
  }();
  return caches;
}

// Middlegames from ordinary openings, to go with the perft positions.
const char* const middlegames[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
    "r2qr1k1/1b1nbppp/p2p1n2/1pp1p3/4P3/2PP1N1P/PPBN1PP1/R1BQR1K1 w - - 0 13",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 13",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 b - - 0 13",
    "r4rk1/pp3ppp/2n1b3/q1pp4/3P4/P1P1PN2/2Q2PPP/R3KB1R w KQ - 0 14",
    "3r2k1/p4ppp/1p2p3/2r5/2P5/1P3P2/P4KPP/3R3R b - - 0 24",
    "8/5pk1/6p1/3P4/1p3P2/1Pr3P1/5K2/3R4 w - - 0 40",
    "6k1/5p2/4p1p1/3pP2p/1P1P3P/5KP1/8/8 b - - 0 45",
};

// The order in the constructor matters: init_static_tables draws the hash keys, so it must run
// before any position is read.
struct Positions {
  std::vector<Position> list;
  Positions() {
    init_static_tables();
    clear_eval_caches(test_caches());
    std::vector<std::string> fens(std::begin(middlegames), std::end(middlegames));
    // If the file cannot be opened, the loop does not run and the list holds the middlegames
    // alone.
    std::ifstream in(ZENTRIK_TEST_DATA "/standard.txt");
    for (std::string line; std::getline(in, line);) {
      // Only the text before the first semicolon is the FEN; on a line without one, find returns
      // npos and substr keeps the whole line.
      if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
    }
    list.resize(fens.size());
    for (size_t i = 0; i < fens.size(); ++i) {
      int consumed = 0;
      if (!read_fen(list[i], fens[i].c_str(), &consumed)) list[i] = Position{};
    }
  }
};

// The list is built on the first call, which each benchmark makes before its timing loop, so
// reading files and building tables is not timed.
const Positions& positions() {
  static const Positions p;
  return p;
}

// Takes the number of calls made in one iteration. The rate flag multiplies it by the iterations
// and divides by the time, and kInvert turns the result into seconds per call: 100 calls in 1000
// iterations over 0.05 s give 2,000,000 per second, shown as 0.5 microseconds.
void report_per_call(benchmark::State& state, size_t calls) {
  state.SetItemsProcessed(int64_t(state.iterations() * calls));
  state.counters["per_call"] = benchmark::Counter(
      double(calls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A key that differs from the position's in every bit: the entry misses.
void spoil_eval_entry(const Position& p) {
  // The mask keeps the low 18 bits of the key and must pick the slot that evaluate probes, or the
  // entry would still hit.
  eval_cache(test_caches())[p.hash_key & 0x3FFFF].key = ~p.hash_key;
}
void spoil_pawn_entry(const Position& p) {
  pawn_cache(test_caches())[p.pawn_key & 0xFFFF].key = ~p.pawn_key;
}

// Both entries are spoiled again before every call because the previous pass over the list stored
// them. The spoiling is inside the timed loop, so its two writes are part of the result.
void BM_EvaluateCold(benchmark::State& state) {
  const auto& list = positions().list;
  SearchStats stats{};
  for (auto _ : state) {
    for (const Position& p : list) {
      spoil_eval_entry(p);
      spoil_pawn_entry(p);
      benchmark::DoNotOptimize(evaluate(p, -32767, 32767, stats, test_caches()));
    }
  }
  report_per_call(state, list.size());
}
BENCHMARK(BM_EvaluateCold);

// The common case inside a search: a new position with a known pawn shape.
void BM_EvaluateColdPawnsWarm(benchmark::State& state) {
  // There is no warming pass: pawn entries still absent are filled during the first iteration and
  // found from then on.
  const auto& list = positions().list;
  SearchStats stats{};
  for (auto _ : state) {
    for (const Position& p : list) {
      spoil_eval_entry(p);
      benchmark::DoNotOptimize(evaluate(p, -32767, 32767, stats, test_caches()));
    }
  }
  report_per_call(state, list.size());
}
BENCHMARK(BM_EvaluateColdPawnsWarm);

void BM_EvaluateWarm(benchmark::State& state) {
  const auto& list = positions().list;
  SearchStats stats{};
  // Fills the caches before timing starts, so that the first iteration finds its entries as later
  // ones do.
  for (const Position& p : list) evaluate(p, -32767, 32767, stats, test_caches());
  for (auto _ : state) {
    for (const Position& p : list)
      benchmark::DoNotOptimize(evaluate(p, -32767, 32767, stats, test_caches()));
  }
  report_per_call(state, list.size());
}
BENCHMARK(BM_EvaluateWarm);

// Scores of ordinary positions lie far below the window of 20000 to 20001, which gives evaluate
// its chance to stop early. Neither cache is spoiled or filled beforehand.
void BM_EvaluateEarlyExit(benchmark::State& state) {
  const auto& list = positions().list;
  SearchStats stats{};
  for (auto _ : state) {
    for (const Position& p : list)
      benchmark::DoNotOptimize(evaluate(p, 20000, 20001, stats, test_caches()));
  }
  report_per_call(state, list.size());
}
BENCHMARK(BM_EvaluateEarlyExit);

void BM_AnalysePawnsCold(benchmark::State& state) {
  const auto& list = positions().list;
  SearchStats stats{};
  for (auto _ : state) {
    for (const Position& p : list) {
      spoil_pawn_entry(p);
      // Handing one field of the result to DoNotOptimize is enough to keep the compiler from
      // dropping the call.
      benchmark::DoNotOptimize(analyse_pawns(p, stats, test_caches()).white_weak);
    }
  }
  report_per_call(state, list.size());
}
BENCHMARK(BM_AnalysePawnsCold);

void BM_AnalysePawnsWarm(benchmark::State& state) {
  const auto& list = positions().list;
  SearchStats stats{};
  for (const Position& p : list) analyse_pawns(p, stats, test_caches());
  for (auto _ : state) {
    for (const Position& p : list)
      benchmark::DoNotOptimize(analyse_pawns(p, stats, test_caches()).white_weak);
  }
  report_per_call(state, list.size());
}
BENCHMARK(BM_AnalysePawnsWarm);

}  // namespace
