// Pieces shared by the test modes: the report tables and rules, and the
// reader of the suite file format.
#pragma once

#include <cstdint>
#include <cstdio>

#include "diag/diag.h"

// The longest FEN a suite line may hold; a longer one is SUITE_FEN_TOO_LONG.
constexpr int SUITE_FEN_MAX_LENGTH = 95;

// One line of a suite file: "<FEN>;D1 <count>;D2 <count>...\n". Each entry
// skips three characters (by convention "D", the depth and a blank) and reads
// the rest up to ";" or the line feed as a decimal count.
struct SuiteLine {
  char fen[SUITE_FEN_MAX_LENGTH + 1];
  uint32_t expected[MAX_PERFT_DEPTH];
  int count;  // entries read, the expected count of depth k at k - 1
};

enum SuiteLineStatus {
  SUITE_END_OF_FILE,  // the file ends where a line would start
  SUITE_LINE_OK,
  SUITE_NO_LINE_FEED,  // the file ends inside the line
  SUITE_FEN_TOO_LONG,
  SUITE_TOO_MANY_ENTRIES,
  SUITE_NO_ENTRY,
  SUITE_ENTRY_WITHOUT_COUNT,  // the line ends inside an entry's first four characters
  SUITE_FEN_REJECTED,         // read_fen or validate_position refused the FEN
};

// Reads one line; every status but the two end-of-file ones leaves the file
// at the start of the next line. Never writes past the record.
SuiteLineStatus read_suite_line(FILE* in, SuiteLine& line);

// The text for a status that rejects a line.
const char* suite_line_error(SuiteLineStatus status);

void clear_perft_frames();
// A blank followed by `width` "=" signs and a line feed.
constexpr int MAX_RULE_WIDTH = 78;
void print_rule(FILE* out, int width);
// The header and the rows of depths 1 to `depth` from the frames.
void print_count_table(FILE* out, int depth);
// The header and the one row of sums over frames 0 to depth - 1.
void print_timing_table(FILE* out, int depth);

// read_fen and validate_position together; 0 when either rejects.
int read_valid_fen(Position& pos, const char* text);
