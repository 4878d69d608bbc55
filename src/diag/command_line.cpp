// The command line: one table names each test mode with its arguments and
// serves both the dispatcher and "--help", beside "--version"; the checks
// on depth, FEN and output file come before a mode runs.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "diag/bench.h"
#include "diag/diag.h"
#include "diag/report.h"
#include "platform/platform.h"
#include "platform/words.h"
#include "search/records.h"
#include "search/tablebase.h"

// The build writes the commit it builds from into this header; a build
// without one (or outside a git checkout) says "unknown".
#if __has_include("zentrik_git_hash.h")
#include "zentrik_git_hash.h"
#endif
#ifndef ZENTRIK_GIT_HASH
#define ZENTRIK_GIT_HASH "unknown"
#endif
// The version of project() in CMakeLists.txt, written by the build.
#if __has_include("zentrik_version.h")
#include "zentrik_version.h"
#endif
#ifndef ZENTRIK_VERSION
#define ZENTRIK_VERSION "unknown"
#endif

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FILE_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The position read from the command line; the UCI session never uses it.
Position test_position;

// Reads the FEN argument into test_position; "ERROR" when the engine cannot
// handle it.
bool load_test_position(const char* fen) {
  std::memset(&test_position, 0, sizeof test_position);
  if (read_valid_fen(test_position, fen)) return true;
  std::printf("ERROR\n");
  return false;
}

// A depth argument within 0..MAX_PERFT_DEPTH; a negative depth runs as 0.
bool read_tree_depth(const char* text, int& depth) {
  depth = read_number(text);
  if (depth > MAX_PERFT_DEPTH) {
    std::fprintf(stderr, "Depth %s refused: at most %d\n", text, MAX_PERFT_DEPTH);
    return false;
  }
  if (depth < 0) depth = 0;
  return true;
}

int run_perft(char** argv, SearchSession&) {
  int depth;
  if (!read_tree_depth(argv[2], depth) || !load_test_position(argv[3])) return EXIT_USAGE;
  perft_report(depth, test_position);
  return EXIT_DONE;
}

int run_divide(char** argv, SearchSession&) {
  int depth;
  if (!read_tree_depth(argv[2], depth) || !load_test_position(argv[3])) return EXIT_USAGE;
  divide(depth, test_position);
  return EXIT_DONE;
}

// The enumerations write into the file named after the FEN.
int run_enumeration(char** argv, void (*list)(int, int, Position&, FILE*)) {
  int depth;
  if (!read_tree_depth(argv[2], depth) || !load_test_position(argv[3])) return EXIT_USAGE;
  FILE* out = std::fopen(argv[4], "w");
  if (!out) {
    std::fprintf(stderr, "Could not open file: %s\n", argv[4]);
    return EXIT_FILE_FAILED;
  }
  list(depth, 0, test_position, out);
  std::fclose(out);
  return EXIT_DONE;
}

int run_escapes(char** argv, SearchSession&) { return run_enumeration(argv, list_escapes); }
int run_epcheck(char** argv, SearchSession&) { return run_enumeration(argv, list_ep_pushes); }

int run_perftsuite(char** argv, SearchSession&) {
  return perft_suite(argv[2], argv[3]) ? EXIT_DONE : EXIT_FILE_FAILED;
}

int run_listmoves(char** argv, SearchSession&) {
  return list_moves(argv[2], argv[3]) ? EXIT_DONE : EXIT_FILE_FAILED;
}

// The node bench, as engine testers run it: a line per position and last
// "<nodes> nodes <rate> nps". The searches have no reporter, so their own
// lines are not even written (under WebAssembly every write waits for the
// thread that owns the files: a third of the bench's time). With
// "nnue" (after the depth, or in its place) the searches evaluate with the
// built-in network, by default to NNUE_BENCH_DEPTH.
int run_bench(char** argv, SearchSession& engine) {
  const bool depth_given = argv[2] && !word_matches(argv[2], "nnue");
  const char* flag = depth_given ? argv[3] : argv[2];
  engine.caches.network = flag && word_matches(flag, "nnue") ? &builtin_network() : nullptr;
  const int depth = depth_given             ? read_number(argv[2])
                    : engine.caches.network ? NNUE_BENCH_DEPTH
                                            : BENCH_DEPTH;
  if (depth < 1 || depth > MAX_DEPTH) {
    std::fprintf(stderr, "Depth %s refused: 1 to %d\n", argv[2], MAX_DEPTH);
    return EXIT_USAGE;
  }
  engine.reporter = nullptr;
  const BenchResult result = run_node_bench(engine, depth);
  std::printf("%llu nodes %.0f nps\n", static_cast<unsigned long long>(result.nodes),
              result.seconds > 0 ? double(result.nodes) / result.seconds : 0.0);
  std::fflush(stdout);
  return EXIT_DONE;
}

// "nnue" after the FEN adds the network's score: the built-in network's,
// or that of the file named next.
int run_eval(char** argv, SearchSession& engine) {
  if (!load_test_position(argv[2])) return EXIT_USAGE;
  engine.caches.network = nullptr;
  static Network file_network;
  if (argv[3] && word_matches(argv[3], "nnue")) {
    engine.caches.network = &builtin_network();
    if (argv[4]) {
      if (const char* fault = read_network_file(argv[4], file_network)) {
        std::fprintf(stderr, "%s: %s\n", argv[4], fault);
        return EXIT_FILE_FAILED;
      }
      engine.caches.network = &file_network;
    }
  }
  print_eval_trace(stdout, test_position, engine.caches);
  return EXIT_DONE;
}

// Every Syzygy table file of a folder against its header and checksum:
// one line each, OK or why not, then the count; exit 0 only when all are
// whole.
int run_tbverify(char** argv, SearchSession&) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(argv[2], ec), end; !ec && it != end; it.increment(ec)) {
    const std::string extension = it->path().extension().string();
    if (extension == ".rtbw" || extension == ".rtbz") files.push_back(it->path());
  }
  if (ec) {
    std::printf("%s: it is not a folder that can be read\n", argv[2]);
    return EXIT_FILE_FAILED;
  }
  std::sort(files.begin(), files.end());
  int damaged = 0;
  for (const fs::path& file : files) {
    const std::string why = table_file_fault(file.string(), true);
    if (!why.empty()) ++damaged;
    std::printf("%s: %s\n", file.filename().string().c_str(), why.empty() ? "OK" : why.c_str());
    std::fflush(stdout);
  }
  std::printf("%d tables checked, %d damaged\n", int(files.size()), damaged);
  return damaged == 0 && !files.empty() ? EXIT_DONE : EXIT_FILE_FAILED;
}

int run_help(char**, SearchSession&);

int run_version(char**, SearchSession&) {
  std::printf("Zentrik %s %s\n", ZENTRIK_VERSION, ZENTRIK_GIT_HASH);
  return EXIT_DONE;
}

struct TestMode {
  const char* name;
  const char* arguments;
  int required;  // arguments the mode cannot run without
  int (*run)(char** argv, SearchSession& engine);
  const char* summary;
};

// The first match wins ("perftsuite" before "perft"), and the keyword is
// compared over its own length only.
constexpr TestMode TEST_MODES[] = {
    {"listmoves", "IN OUT", 2, run_listmoves,
     "every generated move of each suite position with its exchange value"},
    {"perftsuite", "IN OUT", 2, run_perftsuite,
     "every case of a suite file (FEN;D1 n;D2 n;...), OK or FAILURE each, report into OUT"},
    {"escapes", "DEPTH FEN OUT", 3, run_escapes,
     "every position in check within DEPTH plies with its evasions"},
    {"epcheck", "DEPTH FEN OUT", 3, run_epcheck,
     "every double push landing beside an enemy pawn, and whether it allows en passant"},
    {"perft", "DEPTH FEN", 2, run_perft, "move-path counts per depth by kind, timing table"},
    {"divide", "DEPTH FEN", 2, run_divide, "the perft report one ply deeper per root move"},
    {"bench", "[DEPTH] [nnue]", 0, run_bench,
     "the node bench, last line <nodes> nodes <rate> nps; nnue: with the built-in network"},
    {"eval", "FEN [nnue [FILE]]", 1, run_eval,
     "the static evaluation term by term; nnue: with the network's score (built in, or FILE's)"},
    {"tbverify", "FOLDER", 1, run_tbverify,
     "every Syzygy table of a folder against its checksum, OK or why not each"},
    {"--help", "", 0, run_help, "this list"},
    {"--version", "", 0, run_version, "the version line"},
};

void print_usage(FILE* out, const TestMode& mode) {
  std::fprintf(out, "usage: zentrik %s%s%s\n", mode.name, *mode.arguments ? " " : "",
               mode.arguments);
}

int run_help(char**, SearchSession&) {
  std::printf(
      "Zentrik %s %s, a UCI chess engine. Without arguments it speaks UCI on standard\n"
      "input and output. Test modes:\n",
      ZENTRIK_VERSION, ZENTRIK_GIT_HASH);
  char left[64];
  for (const TestMode& mode : TEST_MODES) {
    std::snprintf(left, sizeof left, "%s%s%s", mode.name, *mode.arguments ? " " : "",
                  mode.arguments);
    std::printf("  zentrik %-24s %s\n", left, mode.summary);
  }
  return EXIT_DONE;
}

}  // namespace

int run_test_mode(int argc, char** argv, SearchSession& engine) {
  if (argc < 2) return NOT_A_TEST_MODE;
  const int args = argc - 2;  // after the mode's name
  for (const TestMode& mode : TEST_MODES) {
    if (!word_matches(argv[1], mode.name)) continue;
    // Arguments beyond those a mode reads are left alone, as before.
    const int code = args >= mode.required ? mode.run(argv, engine) : EXIT_USAGE;
    std::fflush(stdout);
    if (code == EXIT_USAGE) print_usage(stderr, mode);
    return code;
  }
  return NOT_A_TEST_MODE;
}
