// The node bench as a program of its own, with a report per position (the
// same searches as "zentrik bench", see diag/bench.h).
//
//   zentrik_nodebench [depth] [-v]     (-v shows the engine's own lines)
//
// The last line is the total node count.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "diag/bench.h"
#include "frontend/uci.h"
#include "position/tables.h"
#include "search/records.h"

int main(int argc, char** argv) {
  int depth = BENCH_DEPTH;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else
      depth = std::atoi(argv[i]);
  }
  if (depth < 1 || depth > MAX_DEPTH) {
    std::fprintf(stderr, "depth must lie in 1..%d\n", MAX_DEPTH);
    return 1;
  }

  init_static_tables();
  auto engine = std::make_unique<Engine>();
  set_engine_defaults(*engine, 1);  // the bench sets up a table of its own per position
  // The searches' own lines only when asked for.
  if (!verbose) engine->reporter = nullptr;
  const BenchResult result = run_node_bench(*engine, depth);
  if (result.nodes == 0) return 1;
  std::printf("\nDepth: %d\nNodes: %llu\nNPS: %.0f\nTotal nodes: %llu\n", depth,
              static_cast<unsigned long long>(result.nodes),
              result.seconds > 0 ? result.nodes / result.seconds : 0.0,
              static_cast<unsigned long long>(result.nodes));
  return 0;
}
