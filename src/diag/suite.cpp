// The suite file reader, the perft suite and the move listing, which reads
// the same files.
#include <cstring>
#include <initializer_list>

#include "diag/diag.h"
#include "diag/report.h"
#include "movegen/see.h"

namespace {

constexpr int RULE_CONSOLE = 58;
constexpr int RULE_FILE = MAX_RULE_WIDTH;

// Both modes read positions into a record of their own, zero-filled so that
// unused fields never carry anything from elsewhere.
Position suite_position;

// Opens both files before checking either, so that the output file exists
// even when the input is missing.
bool open_files(const char* input_path, const char* output_path, FILE*& in, FILE*& out) {
  in = std::fopen(input_path, "r");
  out = std::fopen(output_path, "w");
  if (in && out) return true;
  std::fprintf(stderr, "Could not open file: %s\n", in ? output_path : input_path);
  if (in) std::fclose(in);
  if (out) std::fclose(out);
  return false;
}

void report_rejected_line(FILE* out, int rule, int number, const char* why) {
  std::fprintf(out, "\n   Test Case %d: ERROR (%s)\n", number, why);
  print_rule(out, rule);
}

// Reads the next line and loads its FEN; a line that cannot be run is
// reported on both outputs and comes back with its rejecting status.
SuiteLineStatus next_case(FILE* in, FILE* out, SuiteLine& line, int number) {
  SuiteLineStatus status = read_suite_line(in, line);
  if (status == SUITE_END_OF_FILE) return status;
  if (status == SUITE_LINE_OK) {
    std::memset(&suite_position, 0, sizeof suite_position);
    if (!read_valid_fen(suite_position, line.fen)) status = SUITE_FEN_REJECTED;
  }
  if (status != SUITE_LINE_OK) {
    report_rejected_line(stdout, RULE_CONSOLE, number, suite_line_error(status));
    report_rejected_line(out, RULE_FILE, number, suite_line_error(status));
  }
  return status;
}

// Runs an opened suite case by case, then closes both files: each line that
// loads is handed to `run_case` with its number and position, a line that
// cannot be run is reported and skipped, and the suite ends at the end of
// the file or at a last line without its line feed.
template <class RunCase>
void for_each_case(FILE* in, FILE* out, RunCase run_case) {
  SuiteLine line;
  for (int number = 1;; ++number) {
    const SuiteLineStatus status = next_case(in, out, line, number);
    if (status == SUITE_END_OF_FILE || status == SUITE_NO_LINE_FEED) break;
    if (status == SUITE_LINE_OK) run_case(line, number, suite_position);
  }
  std::fclose(in);
  std::fclose(out);
  std::fflush(stdout);
}

}  // namespace

int read_valid_fen(Position& pos, const char* text) {
  int consumed = 0;
  return read_fen(pos, text, &consumed) && validate_position(pos);
}

SuiteLineStatus read_suite_line(FILE* in, SuiteLine& line) {
  line.count = 0;
  line.fen[0] = '\0';
  int c = std::fgetc(in);
  if (c == EOF) return SUITE_END_OF_FILE;

  // The FEN: everything before the first ";", a blank before it included.
  int length = 0;
  bool too_long = false;
  for (; c != ';'; c = std::fgetc(in)) {
    if (c == EOF) return SUITE_NO_LINE_FEED;
    if (c == '\n') return SUITE_NO_ENTRY;
    if (length < SUITE_FEN_MAX_LENGTH)
      line.fen[length++] = char(c);
    else
      too_long = true;
  }
  line.fen[length] = '\0';

  // The entries, each at its ";".
  bool too_many = false;
  for (;;) {
    for (int skipped = 0; skipped < 4; ++skipped) {
      c = std::fgetc(in);
      if (c == EOF) return SUITE_NO_LINE_FEED;
      if (c == '\n') return SUITE_ENTRY_WITHOUT_COUNT;
    }
    // A depth of two digits ("D10 ") pushes the blank into the count's first
    // place; the count begins after it.
    while (c == ' ') {
      c = std::fgetc(in);
      if (c == EOF) return SUITE_NO_LINE_FEED;
      if (c == '\n') return SUITE_ENTRY_WITHOUT_COUNT;
    }
    // The count's first character is taken as a digit unseen, as every
    // further one up to ";" or the line feed; unsigned arithmetic keeps
    // nonsense input defined.
    uint32_t value = uint32_t(c) - 48u;
    for (c = std::fgetc(in); c != ';' && c != '\n'; c = std::fgetc(in)) {
      if (c == EOF) return SUITE_NO_LINE_FEED;
      value = value * 10u + (uint32_t(c) - 48u);
    }
    if (line.count < MAX_PERFT_DEPTH)
      line.expected[line.count++] = value;
    else
      too_many = true;
    if (c == '\n') break;
  }
  if (too_long) return SUITE_FEN_TOO_LONG;
  if (too_many) return SUITE_TOO_MANY_ENTRIES;
  return SUITE_LINE_OK;
}

const char* suite_line_error(SuiteLineStatus status) {
  switch (status) {
    case SUITE_NO_LINE_FEED:
      return "line without line feed";
    case SUITE_FEN_TOO_LONG:
      return "FEN longer than 95 characters";
    case SUITE_TOO_MANY_ENTRIES:
      return "more than 20 entries";
    case SUITE_NO_ENTRY:
      return "no entry after the FEN";
    case SUITE_ENTRY_WITHOUT_COUNT:
      return "entry without a count";
    case SUITE_FEN_REJECTED:
      return "FEN rejected";
    default:
      return "";
  }
}

bool perft_suite(const char* input_path, const char* output_path) {
  FILE *in, *out;
  if (!open_files(input_path, output_path, in, out)) return false;
  std::printf("\nPerft Test Suite:\n\nInput File : %s\nOutput File: %s\n\n", input_path,
              output_path);
  for_each_case(in, out, [out](const SuiteLine& line, int number, Position& pos) {
    const int n = line.count;

    print_board(out, pos);
    clear_perft_frames();
    std::fprintf(out, "\n");
    std::printf("\n");
    print_rule(stdout, RULE_CONSOLE);
    std::printf("   Test Case %d (Depth: %d):\n\n", number, n);
    for (int k = 0; k < n; ++k) std::printf("   %u: %12d\n", unsigned(k), int(line.expected[k]));
    std::printf("\n");
    print_board(stdout, pos);

    perft(n, 0, pos, out);

    std::fprintf(out, "\n   Test Case %d\n\n", number);
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      const uint32_t actual = uint32_t(perft_frames[k - 1].all);
      ok = ok && actual == line.expected[k - 1];
      std::fprintf(out, "   D%d: Expected: %12u Actual: %12u\n", k, line.expected[k - 1], actual);
    }
    const char* verdict = ok ? "OK" : "FAILURE";
    std::printf("\n   Test Case %d: %s\n", number, verdict);
    print_rule(stdout, RULE_CONSOLE);

    std::fprintf(out, "\n   %s\n", verdict);
    std::fprintf(out, "\n");
    print_rule(out, RULE_FILE);
    print_count_table(out, n);
    std::fprintf(out, "\n");
    print_timing_table(out, n);
    print_rule(out, RULE_FILE);
    std::fflush(out);
  });
  return true;
}

bool list_moves(const char* input_path, const char* output_path) {
  FILE *in, *out;
  if (!open_files(input_path, output_path, in, out)) return false;
  for_each_case(in, out, [out](const SuiteLine&, int number, Position& pos) {
    print_board(out, pos);
    print_board(stdout, pos);
    for (FILE* f : {out, stdout}) {
      std::fprintf(f, "\n");
      print_rule(f, RULE_CONSOLE);
      std::fprintf(f, "   Test Case %d:\n\n", number);
    }

    MoveList list;
    init_move_list(list, diag_move_stack, pos);
    generate_moves(list);
    int index = 1;
    for (const ScoredMove* e = list.begin; e != list.end; ++e, ++index) {
      char text[MOVE_TEXT_SIZE];
      format_move(text, e->move, pos, pos.castling_notation);
      // The exchange evaluator has no meaning for a castling code.
      const int32_t exchange = is_castling(e->move) ? 0 : see(e->move, pos);
      for (FILE* f : {out, stdout})
        std::fprintf(f, "%2d: %7s Value = %5d SEE = %4d\n", index, text, e->score, exchange);
    }
    for (FILE* f : {out, stdout}) {
      std::fprintf(f, "\n");
      print_rule(f, RULE_CONSOLE);
    }
  });
  return true;
}
