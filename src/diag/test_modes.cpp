// The command-line test modes: which mode the arguments name, and the checks
// on depth, FEN and output file before it runs.
#include <cstring>

#include "diag/bench.h"
#include "diag/diag.h"
#include "diag/report.h"
#include "platform/platform.h"
#include "platform/words.h"
#include "search/records.h"

namespace {

// The position read from the command line; the UCI session never uses it.
Position test_position;

enum Mode { ESCAPES, EPCHECK, PERFT, DIVIDE };

// Modes taking a depth and a FEN (and, for the enumerations, an output
// file). A negative depth runs as depth 0.
void run_tree_mode(Mode mode, char** argv) {
  int depth = read_number(argv[2]);
  if (depth > MAX_PERFT_DEPTH) {
    std::fprintf(stderr, "Depth %s refused: at most %d\n", argv[2], MAX_PERFT_DEPTH);
    return;
  }
  if (depth < 0) depth = 0;
  std::memset(&test_position, 0, sizeof test_position);
  if (!read_valid_fen(test_position, argv[3])) {
    std::printf("ERROR\n");
    return;
  }
  if (mode == PERFT) {
    perft_report(depth, test_position);
    return;
  }
  if (mode == DIVIDE) {
    divide(depth, test_position);
    return;
  }
  FILE* out = std::fopen(argv[4], "w");
  if (!out) {
    std::fprintf(stderr, "Could not open file: %s\n", argv[4]);
    return;
  }
  if (mode == ESCAPES)
    list_escapes(depth, 0, test_position, out);
  else
    list_ep_pushes(depth, 0, test_position, out);
  std::fclose(out);
}

// The node bench, as engine testers run it: the searches' own lines are
// dropped, a line per position and last "<nodes> nodes <rate> nps".
void run_bench_mode(int argc, char** argv, Engine& engine) {
  const int depth = argc > 2 ? read_number(argv[2]) : BENCH_DEPTH;
  if (depth < 1 || depth > MAX_DEPTH) {
    std::fprintf(stderr, "Depth %s refused: 1 to %d\n", argv[2], MAX_DEPTH);
    return;
  }
  FILE* report = divert_standard_output();
  const BenchResult result = run_node_bench(engine, depth, report);
  std::fprintf(report, "%llu nodes %.0f nps\n", static_cast<unsigned long long>(result.nodes),
               result.seconds > 0 ? double(result.nodes) / result.seconds : 0.0);
  std::fflush(report);
}

}  // namespace

int run_test_mode(int argc, char** argv, Engine& engine) {
  // Arguments after the program's name; the first match wins, and the
  // keyword is compared over its own length only.
  const int args = argc - 1;
  if (args >= 3 && word_matches(argv[1], "listmoves")) {
    list_moves(argv[2], argv[3]);
  } else if (args >= 3 && word_matches(argv[1], "perftsuite")) {
    perft_suite(argv[2], argv[3]);
  } else if (args >= 4 && word_matches(argv[1], "escapes")) {
    run_tree_mode(ESCAPES, argv);
  } else if (args >= 4 && word_matches(argv[1], "epcheck")) {
    run_tree_mode(EPCHECK, argv);
  } else if (args >= 3 && word_matches(argv[1], "perft")) {
    run_tree_mode(PERFT, argv);
  } else if (args >= 3 && word_matches(argv[1], "divide")) {
    run_tree_mode(DIVIDE, argv);
  } else if (args >= 1 && word_matches(argv[1], "bench")) {
    run_bench_mode(argc, argv, engine);
  } else {
    return 0;
  }
  std::fflush(stdout);
  return 1;
}
