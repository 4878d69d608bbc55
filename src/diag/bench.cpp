// The node bench positions and their searches.
#include "diag/bench.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/tt.h"

namespace {

// Small enough that a fresh table per position costs little.
constexpr int BENCH_HASH_MB = 16;

// Openings, middlegames and endgames, both sides to move.
constexpr const char* BENCH_POSITIONS[] = {
    // Openings
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5",
    "r1bqkb1r/pp3ppp/2nppn2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6",
    "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 1 4",
    // Middlegames
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - - 0 1",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - - 0 1",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1",
    "r2q1rk1/4bppp/p2p4/2pP4/3pP3/3Q4/PP1B1PPP/R3R1K1 w - - 0 1",
    "r1bqkb1r/4npp1/p1p4p/1p1pP1B1/8/1B6/PPPN1PPP/R2Q1RK1 w kq - 0 1",
    "r4k2/pb2bp1r/1p1qp2p/3pNp2/3P1P2/2N3P1/PPP1Q2P/2KRR3 w - - 0 1",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    "r2qnrnk/p2b2b1/1p1p2pp/2pPpp2/1PP1P3/PRNBB3/3QNPPP/5RK1 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    // Endgames
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 1",
    "8/8/8/4k3/8/8/4PK2/8 w - - 0 1",
    "1k6/1P5R/1K6/8/8/8/8/2r5 w - - 0 1",
    "8/5pk1/6p1/8/8/6P1/5PK1/3R4 b - - 0 1",
    "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/pp3k2/2p5/2P2p2/1P3P2/6K1/P7/8 b - - 0 1",
};

}  // namespace

// Works through the list in order, adding up nodes and search time. The first position or table
// that fails ends the run and drops the sums so far, so a partial total never passes for a
// complete one.
BenchResult run_node_bench(SearchSession& engine, int depth) {
  // No input thread runs in a test mode, so no event reaches these searches:
  // a line waiting on standard input changes nothing.
  BenchResult result{0, 0.0};
  int index = 0;
  for (const char* fen : BENCH_POSITIONS) {
    ++index;
    int consumed = 0;
    // The FEN is read straight into the session's own position, which run_search then uses;
    // validation runs only once the FEN has parsed.
    if (!read_fen(engine.position, fen, &consumed) || !validate_position(engine.position)) {
      std::fprintf(stderr, "bad position %d: %s\n", index, fen);
      return BenchResult{0, 0.0};
    }
    // Entries left by the previous position could cut its successor's tree short and make the node
    // count depend on the list's order.
    if (!tt_allocate(*engine.tt, BENCH_HASH_MB)) {
      std::fprintf(stderr, "no table\n");
      return BenchResult{0, 0.0};
    }
    // run_bench chooses the network in these same caches before the loop, so clearing them has to
    // leave that pointer in place.
    clear_eval_caches(engine.caches);
    // Zeroing the whole record first leaves depth as the only limit set, whatever an earlier
    // search put there.
    std::memset(&engine.limits, 0, sizeof engine.limits);
    engine.limits.depth = depth;
    // The flag is raised again after each search, so it must be lowered here before the next one
    // starts.
    engine.stop_flag = 0;
    // The clock covers run_search alone; allocating the table and clearing the caches stay out of
    // the rate.
    const auto start = std::chrono::steady_clock::now();
    run_search(engine);
    result.seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine.stop_flag = 1;
    const uint32_t nodes = engine.search.stats.node_count;
    // The sum is 64 bits wide because 32-bit counts can overflow together: two searches of
    // 3000000000 nodes make 6000000000, beyond 4294967295.
    result.nodes += nodes;
    std::printf("Position %2d: %10u nodes  %s\n", index, nodes, fen);
    // Flushing per position shows progress even when output goes to a pipe or file.
    std::fflush(stdout);
  }
  return result;
}
