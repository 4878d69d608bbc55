// The command-line test modes, run through the zentrik executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/suite_positions.h"
#include "support/run_engine.h"

namespace {

// Checks the engine's command-line modes from outside: tests pass an argument list and the text
// for standard input to run_engine, then compare exit code, standard output and standard error
// with literal expectations. Modes that work on files get their input from write_file, and what
// they write is read back through slurp. Output that contains timings goes through mask_times
// first, so that the rest can be compared character by character. The string constants hold the
// fixed parts of the reports and are shared by several tests, so a change in the engine's layout
// shows up in many places at once.
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Two kings and a pawn: two moves, then six.
const char* const SMALL_FEN = "K1k5/8/P7/8/8/8/8/8 w - - 0 1";

// Reads in binary mode so that line ends reach the comparisons untranslated. A file that cannot be
// opened gives an empty string, just like an empty file, so a test that must tell the two apart
// has to ask file_exists as well.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces whatever the file held. The stream is closed when the function returns, so the text is
// flushed to the file before the engine is started on it.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Tests by opening for reading, which never creates the file, so the check itself cannot disturb a
// test that expects no output file.
bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// Times depend on the machine: every "(N ms)" becomes "(# ms)" and every
// timing row keeps its depth only. The timing row's own sums are checked
// before they are masked.
std::string mask_times(const std::string& text) {
  // The two figures with exactly two decimals set a timing row apart from a count row, which has
  // eight whole numbers and must stay unmasked. Groups 2, 3 and 4 are the milliseconds of move
  // generation, of setting moves and their total.
  static const std::regex row(R"(^ (-?\d+) +(\d+) +(\d+) +(\d+) +(\d+\.\d\d) +(\d+\.\d\d)$)");
  static const std::regex ms(R"(\(\d+ ms\))");
  std::string masked;
  for (const std::string& line : split_lines(text)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) {
      // The sum is the one thing about a timing row that holds on any machine: 3 and 4 ms must
      // come with a total of 7. A wrong sum is recorded as a failure, but the masking goes on.
      EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[3]), std::stoi(m[4])) << line;
      masked += " " + m[1].str() + " <timing>\n";
    } else {
      // Each line is given a line feed again, so non-empty masked text ends in one even if the
      // original's last line did not.
      masked += std::regex_replace(line, ms, "(# ms)") + "\n";
    }
  }
  return masked;
}

// The leading space and the line feed belong to the rule. The escapes mode draws a rule of 48
// signs without that space, which is why its test builds its own.
const std::string RULE78 = " " + std::string(78, '=') + "\n";
const std::string RULE58 = " " + std::string(58, '=') + "\n";
// Includes the empty line that separates the column titles from the first row.
// CountsEveryKindOfMove relies on exactly two line feeds at the end when it searches for this
// header line by line.
const std::string COUNT_HEADER =
    " D       All       Qsc       Cap       Pmt       0-0       E.P       Chk\n\n";
// Ends with an empty line like the count header. The row below it is compared in the form
// mask_times leaves, a depth followed by <timing>.
const std::string TIMING_HEADER =
    " D MoveGen (ms) SetMove (ms)   Total (ms)  MMPS (MGen) MMPS (Total)\n\n";

// The board print for SMALL_FEN, shared by the perft and suite tests. White pieces stand in angle
// brackets and black ones in square brackets. Trailing spaces count, as after "Castling  :" when
// no right is left and at the end of the file letters, so an editor that strips them would break
// the comparisons.
const std::string SMALL_BOARD =
    "\n"
    "   FEN: K1k5/8/P7/8/8/8/8/8 w - - 0 1\n"
    "\n"
    "     *------------------------*\n"
    "   8 |<K>:::[k]:::   :::   :::|  Move #1 (white)\n"
    "   7 |:::   :::   :::   :::   |\n"
    "   6 |<P>:::   :::   :::   :::|  En passant: -\n"
    "   5 |:::   :::   :::   :::   |  Castling  : \n"
    "   4 |   :::   :::   :::   :::|  HM Clock  : 0\n"
    "   3 |:::   :::   :::   :::   |  Kings     : a8 c8\n"
    "   2 |   :::   :::   :::   :::|  Material  : 100 : 0\n"
    "   1 |:::   :::   :::   :::   |  PoSq      : 16 : 10\n"
    "     *------------------------*\n"
    "       a  b  c  d  e  f  g  h \n";

// Returns whole lines in their original order. A line that contains the part twice is still
// returned once, so the size of the result is a number of lines and not of occurrences.
std::vector<std::string> lines_containing(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : split_lines(text))
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

}  // namespace

TEST(PerftMode, ReportFormat) {
  // Depth 2 is small enough to check by hand: the pawn push and the king move each leave black
  // three king moves, which gives 2 and then 2 * 3 = 6, all of them quiet.
  const EngineRun run = run_engine({"perft", "2", SMALL_FEN}, "");
  EXPECT_EQ(run.exit_code, 0);
  // Comparing the entire text also fixes the order of the sections: board, root moves with their
  // times, count table, timing table. Two empty lines stand between the tables here, where the
  // suite's report file has one.
  EXPECT_EQ(mask_times(run.out),
            "\n" + SMALL_BOARD + "\n" +
                "   a6a7 (# ms)\n"
                "   a8a7 (# ms)\n"
                "\n" +
                RULE78 + COUNT_HEADER +
                " 1         2         2         0         0         0         0         0\n"
                " 2         6         6         0         0         0         0         0\n"
                "\n\n" +
                TIMING_HEADER + " 2 <timing>\n" + RULE78);
}

TEST(PerftMode, CountsEveryKindOfMove) {
  struct Case {
    const char* what;
    const char* fen;
    std::vector<std::string> rows;
  };
  // The columns from Qsc to E.P split the total without overlap: in the second Kiwipete row 1597 +
  // 350 + 0 + 91 + 1 = 2039. A capturing promotion therefore adds to Pmt and not to Cap. Chk
  // overlaps with the others and stays out of the sum; the expected rows have 0 there at the last
  // depth.
  const Case cases[] = {
      {"Kiwipete: captures, en passant, castling, checks",
       "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       {" 1        48        38         8         0         2         0         0",
        " 2      2039      1597       350         0        91         1         3",
        " 3     97862     77598     17057         0      3162        45         0"}},
      {"promotions with and without capture count as promotions only",
       "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
       {" 1         6         6         0         0         0         0         0",
        " 2       264       147        63        48         6         0        10",
        " 3      9467      8350       993       120         0         4         0"}},
  };
  for (const Case& c : cases) {
    const EngineRun run = run_engine({"perft", "3", c.fen}, "");
    const std::vector<std::string> lines = split_lines(run.out);
    std::vector<std::string> rows;
    // The bound is written as i + 4 < size because size - 4 would wrap around for output of fewer
    // than four lines. It also keeps the end iterator i + 5 within the vector. Without a header
    // rows stays empty, and the comparison below fails.
    for (size_t i = 0; i + 4 < lines.size(); ++i)
      if (lines[i] + "\n\n" == COUNT_HEADER)
        rows.assign(lines.begin() + long(i) + 2, lines.begin() + long(i) + 5);
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

TEST(PerftMode, DivideReportsEachRootMoveOnePlyShallower) {
  // Depth 1 is the smallest divide that still plays a root move, so the report after each move is
  // one of depth 0.
  const EngineRun run = run_engine({"divide", "1", SMALL_FEN}, "");
  const std::string out = mask_times(run.out);
  // Two root moves, each followed by a depth-0 report: the replies with their
  // times, a count table without rows and a timing row of depth 0.
  EXPECT_EQ(out.find("a6a7 \n\n\n\n   FEN: K1k5/P7/8/8/8/8/8/8 b - - 0 1\n"), 0u) << out;
  // The a8a7 at the end of the expected text is the heading of the second root move, which shows
  // that it follows directly after the closing rule of the first move's report.
  EXPECT_NE(out.find("   c8c7 (# ms)\n   c8d7 (# ms)\n   c8d8 (# ms)\n\n" + RULE78 + COUNT_HEADER +
                     "\n\n" + TIMING_HEADER + " 0 <timing>\n" + RULE78 + "a8a7 \n\n"),
            std::string::npos)
      << out;
  // One timing row for each of the two root moves, so the second report is known to be there
  // although its text is not compared.
  EXPECT_EQ(lines_containing(out, " 0 <timing>").size(), 2u);
}

TEST(PerftSuiteMode, BothSuitesPass) {
  for (const char* name : {"standard.txt", "chess960.txt"}) {
    const std::string report = temp_path("suite_report");
    const EngineRun run = run_engine({"perftsuite", test_data(name), report}, "");
    // The number of OK lines is held against the number of cases in the suite. Looking for
    // failures alone would let a run pass that stopped halfway, or one that read no case.
    const size_t cases = suite_cases(name).size();
    EXPECT_EQ(lines_containing(run.out, ": OK").size(), cases) << name;
    EXPECT_TRUE(lines_containing(run.out, "FAILURE").empty()) << name;
    EXPECT_TRUE(lines_containing(run.out, "ERROR").empty()) << name;
    // The report file puts the verdict on a line of its own, without the case number and colon of
    // the console, hence the different search text.
    EXPECT_EQ(lines_containing(slurp(report), "   OK").size(), cases) << name;
    std::remove(report.c_str());
  }
}

// Depth labels of two digits ("D10 ") still leave the count intact.
TEST(PerftSuiteMode, TwoDigitDepthLabels) {
  // The ten entries make one test case of depth 10, so a single OK is expected on the console,
  // while the file has a line for each depth. The count 5966690 is padded to 13 columns there.
  const std::string input = temp_path("suite_in");
  const std::string report = temp_path("suite_out");
  write_file(input, std::string(SMALL_FEN) +
                        ";D1 2;D2 6;D3 13;D4 63;D5 382;D6 2217;D7 15453;D8 93446;D9 998319;"
                        "D10 5966690\n");
  const EngineRun run = run_engine({"perftsuite", input, report}, "");
  EXPECT_EQ(lines_containing(run.out, ": OK").size(), 1u) << run.out;
  EXPECT_EQ(
      lines_containing(slurp(report), "D10: Expected:      5966690 Actual:      5966690").size(),
      1u);
  std::remove(input.c_str());
  std::remove(report.c_str());
}

TEST(PerftSuiteMode, ConsoleAndFileFormat) {
  const std::string input = temp_path("suite_in");
  const std::string report = temp_path("suite_out");
  // The second case asks for 7 positions at depth 2 where there are 6, so that one run shows both
  // the OK and the FAILURE layout.
  write_file(input, std::string(SMALL_FEN) + ";D1 2;D2 6\n" + SMALL_FEN + ";D1 2;D2 7\n");
  const EngineRun run = run_engine({"perftsuite", input, report}, "");
  // A failed case does not change the exit code: the run counts as successful once the suite has
  // been worked through. A caller has to look for FAILURE in the output.
  EXPECT_EQ(run.exit_code, 0);

  // The console echoes the counts asked for, numbered from 0, so index 1 is depth 2. That is why
  // the second case below shows 7 there and not the 6 that were found.
  const std::string case_console = "   0:            2\n   1:            6\n";
  EXPECT_EQ(mask_times(run.out),
            "\nPerft Test Suite:\n\nInput File : " + input + "\nOutput File: " + report +
                "\n\n"
                "\n" +
                RULE58 + "   Test Case 1 (Depth: 2):\n\n" + case_console + "\n" + SMALL_BOARD +
                "\n   Test Case 1: OK\n" + RULE58 + "\n" + RULE58 +
                "   Test Case 2 (Depth: 2):\n\n   0:            2\n   1:            7\n\n" +
                SMALL_BOARD + "\n   Test Case 2: FAILURE\n" + RULE58);

  // In the file the board and the root moves come first, then the expected and actual counts with
  // the verdict, and last the same two tables a perft prints.
  const std::string first_case = SMALL_BOARD + "\n" +
                                 "   a6a7 (# ms)\n   a8a7 (# ms)\n"
                                 "\n   Test Case 1\n\n"
                                 "   D1: Expected:            2 Actual:            2\n"
                                 "   D2: Expected:            6 Actual:            6\n"
                                 "\n   OK\n\n" +
                                 RULE78 + COUNT_HEADER +
                                 " 1         2         2         0         0         0         0  "
                                 "       0\n"
                                 " 2         6         6         0         0         0         0  "
                                 "       0\n"
                                 "\n" +
                                 TIMING_HEADER + " 2 <timing>\n" + RULE78;
  const std::string file = mask_times(slurp(report));
  // Position 0 means that the first case opens the file, with no heading such as the console's
  // before it. The second case is checked only where it differs, at the wrong count and its
  // verdict.
  EXPECT_EQ(file.find(first_case), 0u) << file;
  EXPECT_NE(file.find("   D2: Expected:            7 Actual:            6\n\n   FAILURE\n"),
            std::string::npos)
      << file;
  std::remove(input.c_str());
  std::remove(report.c_str());
}

TEST(PerftSuiteMode, MalformedLinesAreReportedAndSkipped) {
  const std::string input = temp_path("suite_in");
  const std::string report = temp_path("suite_out");
  std::string twenty_one;
  // Builds ";D1 1;D2 1" and so on up to ";D21 1", one entry more than the 20 a line may have. The
  // counts do not matter, since the line is refused before any of them is compared.
  for (int k = 1; k <= 21; ++k) twenty_one += ";D" + std::to_string(k) + " 1";
  const std::string good = std::string(SMALL_FEN) + ";D1 2\n";
  // Each bad line breaks one rule, some by the smallest step: 96 characters against a limit of 95,
  // 21 entries against 20. The good line at 8 proves that reading goes on after the errors, and
  // the line without a line feed has to be the last one.
  write_file(input, good +                                            // 1
                        std::string(SMALL_FEN) + "\n" +               // 2: no entry
                        std::string(96, 'x') + ";D1 1\n" +            // 3: FEN too long
                        std::string(SMALL_FEN) + twenty_one + "\n" +  // 4: 21 entries
                        "K1k5/8/P7/8/8/8/8/8 w - -;D1 2\n" +          // 5: FEN cut short
                        "K1K5/8/P7/8/8/8/8/8 w - - 0 1;D1 2\n" +      // 6: no black king
                        std::string(SMALL_FEN) + ";D1\n" +            // 7: entry without count
                        good +                                        // 8
                        std::string(SMALL_FEN) + ";D1 2");            // 9: no line feed
  const EngineRun run = run_engine({"perftsuite", input, report}, "");
  const std::vector<std::string> expected = {
      "   Test Case 1: OK",
      "   Test Case 2: ERROR (no entry after the FEN)",
      "   Test Case 3: ERROR (FEN longer than 95 characters)",
      "   Test Case 4: ERROR (more than 20 entries)",
      "   Test Case 5: ERROR (FEN rejected)",
      "   Test Case 6: ERROR (FEN rejected)",
      "   Test Case 7: ERROR (entry without a count)",
      "   Test Case 8: OK",
      "   Test Case 9: ERROR (line without line feed)",
  };
  // Cases are numbered by input line, rejected ones included, so the second good line is case 8.
  // The heading with the depth is printed for cases that run; a rejected line gives its error
  // alone.
  EXPECT_EQ(lines_containing(run.out, "   Test Case "), (std::vector<std::string>{
                                                            "   Test Case 1 (Depth: 1):",
                                                            expected[0],
                                                            expected[1],
                                                            expected[2],
                                                            expected[3],
                                                            expected[4],
                                                            expected[5],
                                                            expected[6],
                                                            "   Test Case 8 (Depth: 1):",
                                                            expected[7],
                                                            expected[8],
                                                        }));
  std::vector<std::string> in_file;
  // The file also names the cases that ran, so the lines are filtered down to the errors before
  // they are compared.
  for (const std::string& line : lines_containing(slurp(report), "Test Case"))
    if (line.find("ERROR") != std::string::npos) in_file.push_back(line);
  // The range takes indices 1 to 6, which are cases 2 to 7. Index 7 is the OK of case 8 and is
  // left out, and index 8, the error of case 9, is added by hand.
  std::vector<std::string> errors(expected.begin() + 1, expected.begin() + 7);
  errors.push_back(expected[8]);
  EXPECT_EQ(in_file, errors);
  std::remove(input.c_str());
  std::remove(report.c_str());
}

TEST(ListMovesMode, StartPosition) {
  const std::string input = temp_path("list_in");
  const std::string output = temp_path("list_out");
  write_file(input, std::string(START_FEN) + ";D1 20\n");
  const EngineRun run = run_engine({"listmoves", input, output}, "");
  // The order is part of the expectation: pawn moves from the a-file to the h-file, single step
  // before double step, then the knights. A change in the order of move generation shows up here.
  const char* const moves[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                               "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                               "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  std::string listing;
  for (int i = 0; i < 20; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%2d:   %s  Value = %5d SEE =    0\n", i + 1, moves[i],
                  i == 0 ? -2147483647 - 1 : 0);
    listing += line;
  }
  const std::string block = "\n" + RULE58 + "   Test Case 1:\n\n" + listing + "\n" + RULE58;
  const std::string file = slurp(output);
  // The board print, then the block, in the file and on the console alike.
  EXPECT_EQ(file.substr(file.size() - block.size()), block);
  EXPECT_EQ(file.find("\n   FEN: " + std::string(START_FEN) + "\n"), 0u);
  // The two outputs are compared without masking, which works because a listing contains no times.
  EXPECT_EQ(run.out, file);
  std::remove(input.c_str());
  std::remove(output.c_str());
}

TEST(ListMovesMode, PinnedPieceDoesNotTakeTheChecker) {
  // The bishop on e2 is pinned on the e-file; it cannot take the checking
  // knight on d3, and the rejected line before it is reported and skipped.
  const std::string input = temp_path("list_in");
  const std::string output = temp_path("list_out");
  // The first line is an empty board, refused for want of kings. It still uses up number 1, so the
  // real position is reported as case 2.
  write_file(input, "8/8/8/8/8/8/8/8 w - - 0 1;D1 0\n4r1k1/8/8/8/8/3n4/4B3/4K3 w - - 0 1;D1 3\n");
  const EngineRun run = run_engine({"listmoves", input, output}, "");
  EXPECT_EQ(lines_containing(run.out, "Test Case"),
            (std::vector<std::string>{"   Test Case 1: ERROR (FEN rejected)", "   Test Case 2:"}));
  // The three king moves are the full answer: f2 is covered by the knight on d3, and the bishop
  // may not leave the e-file because of the rook on e8.
  EXPECT_EQ(lines_containing(run.out, "Value ="),
            (std::vector<std::string>{" 1:   e1d1  Value = -2147483648 SEE =    0",
                                      " 2:   e1f1  Value =     0 SEE =    0",
                                      " 3:   e1d2  Value =     0 SEE =    0"}));
  std::remove(input.c_str());
  std::remove(output.c_str());
}

TEST(EnumerationModes, EscapesWritesPositionsInCheck) {
  const std::string output = temp_path("escapes");
  // Not in check at the root, depth 1: nothing.
  EXPECT_EQ(run_engine({"escapes", "1", START_FEN, output}, "").exit_code, 0);
  // This holds for a file that was created empty and equally for one that was never created, since
  // slurp returns an empty string for both.
  EXPECT_EQ(slurp(output), "");
  // In check at the root: the board, the evasions, the rule, once.
  const char* check = "4r1k1/8/8/8/8/3n4/4B3/4K3 w - - 0 1";
  run_engine({"escapes", "1", check, output}, "");
  std::string file = slurp(output);
  EXPECT_EQ(file.find("\n   FEN: " + std::string(check) + "\n"), 0u);
  // The evasions are listed without times, each followed by a space, and the tail has to match up
  // to the last character of the file.
  const std::string tail = "   e1d1 \n   e1f1 \n   e1d2 \n\n" + std::string(48, '=') + "\n";
  EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
  EXPECT_EQ(lines_containing(file, "FEN:").size(), 1u);
  // Fool's mate one ply away: of black's replies only Qh4 gives check, and
  // the mate shows its board print directly followed by the rule.
  run_engine(
      {"escapes", "2", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", output},
      "");
  file = slurp(output);
  // Depth 2 covers the positions after one move. A single FEN line also shows that the file was
  // written anew, because the previous run left another position in it.
  EXPECT_EQ(lines_containing(file, "FEN:"),
            (std::vector<std::string>{
                "   FEN: rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"}));
  const std::string mate_tail = "       a  b  c  d  e  f  g  h \n\n" + std::string(48, '=') + "\n";
  EXPECT_EQ(file.substr(file.size() - mate_tail.size()), mate_tail);
  std::remove(output.c_str());
}

TEST(EnumerationModes, EpcheckTellsWhetherTheFlagIsSet) {
  const std::string output = temp_path("epcheck");
  struct Case {
    const char* fen;
    const char* entry;
  };
  // In the second case a black pawn does stand beside e4, but capturing en passant would take both
  // pawns off the fourth rank and open the line from the rook on h4 to the king on a4. The flag
  // thus depends on the capture being legal and not just on the neighbouring pawn.
  const Case cases[] = {
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", " e2e4  ep possible"},
      {"8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1", " e2e4  ep impossible"},
      {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", " d7d5  ep possible"},  // beside d5: e5
  };
  for (const Case& c : cases) {
    run_engine({"epcheck", "1", c.fen, output}, "");
    const std::string file = slurp(output);
    EXPECT_EQ(file.find("\n   FEN: " + std::string(c.fen) + "\n"), 0u) << c.fen;
    EXPECT_EQ(lines_containing(file, "FEN:").size(), 1u) << c.fen;
    // The entry follows directly after the last line of the board, so the tail also proves that no
    // other move of the position is listed before it.
    const std::string tail = "       a  b  c  d  e  f  g  h \n\n" + std::string(c.entry) + "\n";
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail) << c.fen;
  }
  // Depth 2: white has no double push next to a black pawn, but after each
  // of white's moves but e5e6 black's d7d5 lands beside the pawn on e5.
  run_engine({"epcheck", "2", "4k3/3p4/8/4P3/8/8/2P5/4K3 w - - 0 1", output}, "");
  const std::string file = slurp(output);
  // White has eight moves: five with the king, c2c3, c2c4 and e5e6. Without e5e6 seven positions
  // remain, each with one entry. The last count, taken over any "ep " line, shows that c2c4 itself
  // is not reported.
  EXPECT_EQ(lines_containing(file, "FEN:").size(), 7u);
  EXPECT_EQ(lines_containing(file, " d7d5  ep possible").size(), 7u);
  EXPECT_EQ(lines_containing(file, "ep ").size(), 7u);
  std::remove(output.c_str());
}

TEST(TestModeCommandLine, RejectedFenPrintsError) {
  // Three different reasons for refusal: a FEN that ends after the side to move, one without a
  // black king, and one with a pawn on the first rank.
  for (const char* fen : {"K1k5/8/P7/8/8/8/8/8 w", "K1K5/8/P7/8/8/8/8/8 w - - 0 1",
                          "K1k5/8/8/8/8/8/8/7P w - - 0 1"}) {
    for (const char* mode : {"perft", "divide"}) {
      const EngineRun run = run_engine({mode, "1", fen}, "");
      EXPECT_EQ(run.out, "ERROR\n") << mode << " " << fen;
      EXPECT_EQ(run.err, "usage: zentrik " + std::string(mode) + " DEPTH FEN\n");
      EXPECT_EQ(run.exit_code, 2);
    }
    const EngineRun eval = run_engine({"eval", fen}, "");
    EXPECT_EQ(eval.out, "ERROR\n") << fen;
    EXPECT_EQ(eval.err, "usage: zentrik eval FEN [nnue [FILE]]\n");
    EXPECT_EQ(eval.exit_code, 2);
    const std::string output = temp_path("escapes");
    for (const char* mode : {"escapes", "epcheck"}) {
      const EngineRun run = run_engine({mode, "1", fen, output}, "");
      EXPECT_EQ(run.out, "ERROR\n") << fen;
      EXPECT_EQ(run.err, "usage: zentrik " + std::string(mode) + " DEPTH FEN OUT\n");
      EXPECT_EQ(run.exit_code, 2);
    }
    // Checked after both file modes have run, so a file created by either of them would be
    // noticed.
    EXPECT_FALSE(file_exists(output)) << "nothing opened for a rejected FEN";
  }
}

TEST(TestModeCommandLine, DepthLimits) {
  const std::string output = temp_path("depth");
  for (const char* mode : {"perft", "divide", "escapes", "epcheck"}) {
    // All four modes get the output path to keep the loop simple. For perft and divide it is one
    // argument too many, and the refusal of the depth must come out the same.
    const EngineRun run = run_engine({mode, "21", SMALL_FEN, output}, "");
    EXPECT_EQ(run.out, "") << mode;
    EXPECT_EQ(split_lines(run.err)[0], "Depth 21 refused: at most 20") << mode;
    EXPECT_EQ(split_lines(run.err).size(), 2u) << "and the mode's usage line";
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_FALSE(file_exists(output)) << mode;
  }
  // The number is too large for 32 bits. It must be refused and echoed as typed, not wrapped into
  // some small depth that would then run.
  EXPECT_EQ(run_engine({"perft", "99999999999", SMALL_FEN}, "").err,
            "Depth 99999999999 refused: at most 20\nusage: zentrik perft DEPTH FEN\n");
  // Read like a signed decimal: blanks, sign, digits up to the first other
  // character. A negative depth runs as depth 0.
  const std::string depth0 = mask_times(run_engine({"perft", "0", SMALL_FEN}, "").out);
  EXPECT_NE(depth0.find(RULE78 + COUNT_HEADER + "\n\n" + TIMING_HEADER + " 0 <timing>\n"),
            std::string::npos);
  EXPECT_EQ(mask_times(run_engine({"perft", "-3", SMALL_FEN}, "").out), depth0);
  EXPECT_EQ(mask_times(run_engine({"perft", "x", SMALL_FEN}, "").out), depth0);
  const std::string depth2 = mask_times(run_engine({"perft", "2", SMALL_FEN}, "").out);
  EXPECT_EQ(mask_times(run_engine({"perft", "  +2plies", SMALL_FEN}, "").out), depth2);
}

TEST(TestModeCommandLine, UnopenableFiles) {
  // The directory is never created, so opening a file for writing inside it has to fail.
  const std::string missing_dir = temp_path("no_dir") + "/out.txt";
  for (const char* mode : {"escapes", "epcheck"}) {
    const EngineRun run = run_engine({mode, "1", SMALL_FEN, missing_dir}, "");
    EXPECT_EQ(run.err, "Could not open file: " + missing_dir + "\n") << mode;
    EXPECT_EQ(run.out, "");
    // Exit code 1 stands for a file that cannot be opened, whereas a wrong command line gives 2.
    EXPECT_EQ(run.exit_code, 1) << "a failure, not a success";
  }
  // The suite and the listing open both files before checking either: the
  // output file is left behind even when the input is missing.
  const std::string missing = temp_path("missing_input");
  for (const char* mode : {"perftsuite", "listmoves"}) {
    const std::string output = temp_path("suite_out");
    const EngineRun run = run_engine({mode, missing, output}, "");
    EXPECT_EQ(run.err, "Could not open file: " + missing + "\n") << mode;
    EXPECT_EQ(run.out, "") << mode;
    EXPECT_EQ(run.exit_code, 1) << mode;
    EXPECT_TRUE(file_exists(output)) << mode;
    // Says something only because file_exists was checked just before; slurp alone would return
    // the same for a missing file.
    EXPECT_EQ(slurp(output), "");
    std::remove(output.c_str());
    // Now the input exists and the output cannot be created, so the message has to name the output
    // path.
    const EngineRun no_output = run_engine({mode, test_data("standard.txt"), missing_dir}, "");
    EXPECT_EQ(no_output.err, "Could not open file: " + missing_dir + "\n") << mode;
  }
}

// "--help" lists every mode with its arguments, "--version" names the
// version and the commit; both exit 0 without starting a session.
TEST(TestModeCommandLine, HelpAndVersion) {
  // The UCI commands wait on standard input as a probe: if a session were started by mistake, it
  // would answer with uciok, which is looked for further down.
  const EngineRun help = run_engine({"--help"}, "uci\nquit\n");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  const std::vector<std::string> lines = split_lines(help.out);
  // A search backwards from position 0 can match only at the start of the line, so each usage has
  // to begin its line after two spaces. The count must be 1, which rejects a missing mode as well
  // as one listed twice.
  for (const char* usage :
       {"zentrik listmoves IN OUT ", "zentrik perftsuite IN OUT ", "zentrik escapes DEPTH FEN OUT ",
        "zentrik epcheck DEPTH FEN OUT ", "zentrik perft DEPTH FEN ", "zentrik divide DEPTH FEN ",
        "zentrik bench [DEPTH] ", "zentrik eval FEN ", "zentrik --help ", "zentrik --version "})
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [&](const std::string& l) { return l.rfind("  " + std::string(usage), 0) == 0; }),
              1)
        << usage;
  EXPECT_EQ(help.out.find("uciok"), std::string::npos);

  const EngineRun version = run_engine({"--version"}, "uci\nquit\n");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(std::regex_match(version.out, std::regex("Zentrik [0-9.]+ ([0-9a-f]{12}|unknown)\n")))
      << version.out;
  // The macro is a string literal that the compiler joins with its neighbours, so the version is
  // taken from the build and need not be edited here.
  EXPECT_EQ(version.out.rfind("Zentrik " ZENTRIK_PROJECT_VERSION " ", 0), 0u)
      << "the version of project() in CMakeLists.txt: " << version.out;
  // The last character of the version output is its line feed. It is cut off because split_lines
  // has removed the one in the help's first line.
  EXPECT_EQ(lines[0].rfind(version.out.substr(0, version.out.size() - 1), 0), 0u)
      << "the help names the same version";
}

TEST(TestModeCommandLine, KeywordsArePrefixesAndArgumentsAreCounted) {
  // A longer first argument that begins with a keyword still matches.
  EXPECT_EQ(mask_times(run_engine({"perftx", "2", SMALL_FEN}, "").out),
            mask_times(run_engine({"perft", "2", SMALL_FEN}, "").out));
  const std::string input = temp_path("suite_in");
  const std::string report = temp_path("suite_out");
  write_file(input, std::string(SMALL_FEN) + ";D1 2\n");
  // "perftsuite" is tried before "perft".
  EXPECT_NE(run_engine({"perftsuite", input, report}, "").out.find("Perft Test Suite:"),
            std::string::npos);
  // Too few arguments for a mode: its usage on standard error, exit code 2,
  // and no session.
  struct Missing {
    // The arguments as passed to the engine, mode first. The failure messages print args[0], so
    // the list must not be empty.
    std::vector<std::string> args;
    // The complete text expected on standard error, not just its last line: the bench case has the
    // refusal of depth 0 in front of the usage.
    const char* usage;
  } missing[] = {
      {{"escapes", "1", SMALL_FEN}, "usage: zentrik escapes DEPTH FEN OUT\n"},
      {{"epcheck"}, "usage: zentrik epcheck DEPTH FEN OUT\n"},
      {{"perft", "1"}, "usage: zentrik perft DEPTH FEN\n"},
      {{"divide"}, "usage: zentrik divide DEPTH FEN\n"},
      {{"perftsuite", input}, "usage: zentrik perftsuite IN OUT\n"},
      {{"listmoves"}, "usage: zentrik listmoves IN OUT\n"},
      {{"eval"}, "usage: zentrik eval FEN [nnue [FILE]]\n"},
      {{"bench", "0"}, "Depth 0 refused: 1 to 62\nusage: zentrik bench [DEPTH] [nnue]\n"},
  };
  for (const Missing& m : missing) {
    // A session started by mistake would answer the uci command, and the check for empty standard
    // output would catch it.
    const EngineRun run = run_engine(m.args, "uci\nquit\n");
    EXPECT_EQ(run.out, "") << m.args[0];
    EXPECT_EQ(run.err, m.usage) << m.args[0];
    EXPECT_EQ(run.exit_code, 2) << m.args[0];
  }
  // A first argument that names no mode starts the session.
  EXPECT_NE(run_engine({"uci"}, "uci\nquit\n").out.find("uciok"), std::string::npos);
  std::remove(input.c_str());
  std::remove(report.c_str());
}

// The bench is the same whatever waits on standard input: only the UCI
// session's input thread reads it and turns "stop" and "quit" into events,
// so no line can reach the bench's searches (a "stop" would leave fewer
// nodes, a "quit" no total at all).
TEST(BenchMode, InputWaitingOnStandardInputNeverReachesTheSearches) {
  const EngineRun quiet = run_engine({"bench", "8"}, "");
  const EngineRun fed = run_engine({"bench", "8"}, "stop\nquit\n");
  const std::regex total(R"(^(\d+) nodes \d+ nps$)");
  std::smatch quiet_total, fed_total;
  // The lines are kept in named vectors because a match result holds iterators into the string it
  // was made from, and both results are read again after the matching.
  const std::vector<std::string> quiet_lines = split_lines(quiet.out);
  const std::vector<std::string> fed_lines = split_lines(fed.out);
  // These checks abort the test instead of just recording a failure, since back() on an empty
  // vector is undefined and the totals mean nothing without a match.
  ASSERT_FALSE(quiet_lines.empty());
  ASSERT_FALSE(fed_lines.empty());
  ASSERT_TRUE(std::regex_match(quiet_lines.back(), quiet_total, total)) << quiet_lines.back();
  ASSERT_TRUE(std::regex_match(fed_lines.back(), fed_total, total)) << fed_lines.back();
  // Compares the node counts, which do not depend on the speed of the machine. The nodes per
  // second on the same line do, so they are matched but not compared.
  EXPECT_EQ(fed_total[1], quiet_total[1]);
  EXPECT_EQ(lines_starting(fed_lines, "Position").size(), 30u);
  // The searches' own lines are not shown: the positions' and the total only.
  EXPECT_EQ(quiet_lines.size(), 31u);
  EXPECT_EQ(fed.exit_code, 0);
}
