// The deterministic node bench: fixed-depth searches of a fixed list of
// positions, each with a fresh transposition table and fresh evaluation
// caches, so that the node counts depend on the search alone. A change meant
// to keep the search as it is must leave the total unchanged.
#pragma once

#include <cstdint>

#include "search/session.h"

constexpr int BENCH_DEPTH = 11;
// "bench nnue" without a depth: a few seconds with the built-in network,
// whose node total bench/expected_nodes_nnue.txt records.
constexpr int NNUE_BENCH_DEPTH = 8;

struct BenchResult {
  uint64_t nodes;  // 0 when a position or a table could not be set up
  double seconds;
};

// Searches every bench position to `depth` with the engine (its limits and
// table are replaced); one line per position goes to standard output. The
// searches tell what they find through the engine's reporter (none: they say
// nothing); nothing reads standard input meanwhile, so no "stop" or "quit"
// can reach them.
BenchResult run_node_bench(SearchSession& engine, int depth);
