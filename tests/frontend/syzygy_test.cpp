// Whole-executable tests of the Syzygy tablebases on the real 3- and
// 4-piece tables of the shared data folder (skipped without them): the
// options, the line a path prints, the root ranking (a won position keeps
// the win and zeroes soonest, a drawn one is not lost), probes in the search
// and their tbhits, the helpers probing beside the main thread, and damaged
// copies of the tables, each left out with one line while the engine goes
// on. The library itself is the oracle for what a move keeps.
// Built only with the library: it is the tests' oracle.
#ifdef ZENTRIK_TABLEBASES
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tbprobe.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "support/run_engine.h"

namespace {

namespace fs = std::filesystem;

const std::string SHARED = ZENTRIK_SHARED_DIR;
const std::string TABLES = SHARED + "/syzygy";
const std::string FOUND_ALL =
    "info string Syzygy tablebases: 35 WDL and 35 DTZ tables found, largest 4 pieces";

bool have_tables() { return !SHARED.empty() && fs::exists(TABLES + "/KQvKR.rtbw"); }

#define REQUIRE_TABLES()                                                             \
  do {                                                                               \
    if (!tablebases_available()) GTEST_SKIP() << "built without the Fathom library"; \
    if (!have_tables()) GTEST_SKIP() << "no tables in " << TABLES;                   \
  } while (0)

std::vector<std::string> lines_of(const EngineRun& run) {
  EXPECT_EQ(run.exit_code, 0);
  return split_lines(run.out);
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& re) {
  std::vector<std::string> out;
  const std::regex r(re);
  for (const std::string& l : lines)
    if (std::regex_search(l, r)) out.push_back(l);
  return out;
}

std::string field_after(const std::string& line, const std::string& keyword) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex(" " + keyword + " (-?[0-9]+)"))) return "";
  return m[1];
}

std::string last_score_line(const std::vector<std::string>& lines) {
  const std::vector<std::string> scores = matching(lines, "^info score ");
  return scores.empty() ? "" : scores.back();
}

std::string bestmove(const std::vector<std::string>& lines) {
  const std::vector<std::string> answers = matching(lines, "^bestmove ");
  if (answers.size() != 1) return "";
  std::string word = answers[0].substr(9);
  return word.substr(0, word.find(' '));
}

// The library's outcome (TB_LOSS .. TB_WIN) for the side to move after
// `move` is played from the FEN, with the fifty-move clock reset so that a
// probe applies.
struct Probe {
  unsigned root = TB_RESULT_FAILED;     // the root's outcome for its side to move
  unsigned outcome = TB_RESULT_FAILED;  // for the side to move after the move
  unsigned dtz = 0;                     // the move's distance to zeroing from the root
  unsigned best_dtz = ~0u;              // the least such distance among winning moves
};

Probe probe_after(const std::string& fen, const std::string& move) {
  static Position pos;
  int consumed = 0;
  EXPECT_EQ(read_fen(pos, fen.c_str(), &consumed), 1);
  auto both = [&](int kind) { return pos.pieces[WHITE][kind] | pos.pieces[BLACK][kind]; };
  unsigned results[TB_MAX_MOVES];
  Probe p;
  // Once: the library's tb_free leaves it unusable for another tb_init.
  static const bool loaded = tb_init(TABLES.c_str());
  EXPECT_TRUE(loaded);
  const unsigned r =
      tb_probe_root(pos.pieces[WHITE][0], pos.pieces[BLACK][0], both(KING), both(QUEEN), both(ROOK),
                    both(BISHOP), both(KNIGHT), both(PAWN), unsigned(pos.halfmove_count), 0, 0,
                    pos.side_to_move == WHITE, results);
  EXPECT_NE(r, TB_RESULT_FAILED);
  p.root = TB_GET_WDL(r);
  const Move m = parse_legal_move(move.c_str(), pos);
  EXPECT_NE(m, NO_MOVE) << move;
  for (unsigned i = 0; results[i] != TB_RESULT_FAILED; ++i) {
    const unsigned res = results[i];
    if (TB_GET_WDL(res) == TB_WIN) p.best_dtz = std::min(p.best_dtz, TB_GET_DTZ(res));
    if (int(TB_GET_FROM(res)) == move_from(m) && int(TB_GET_TO(res)) == move_to(m)) {
      p.outcome = TB_WIN - TB_GET_WDL(res);
      p.dtz = TB_GET_DTZ(res);
    }
  }
  return p;
}

// These sessions are about probing: the tables are set up as the path is
// set, without the background check, so that the first search already has
// them (the check's own tests wait for its last line).
std::string session(const std::string& path, const std::string& commands) {
  return "uci\nsetoption name SyzygyVerify value false\nsetoption name SyzygyPath value " + path +
         "\n" + commands + "isready\n";
}

// A copy of the shared tables in a fresh temporary folder, writable.
fs::path copy_of_tables(const std::string& stem) {
  const fs::path dir = fs::temp_directory_path() / (stem + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const fs::directory_entry& e : fs::directory_iterator(TABLES))
    if (e.path().extension() == ".rtbw" || e.path().extension() == ".rtbz") {
      fs::copy_file(e.path(), dir / e.path().filename());
      fs::permissions(dir / e.path().filename(), fs::perms::owner_write, fs::perm_options::add);
    }
  return dir;
}

// Overwrites `count` bytes at `offset` (from the end when negative) with
// `byte`.
void overwrite(const fs::path& file, long offset, int count, char byte) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset >= 0 ? offset : long(fs::file_size(file)) + offset);
  f.write(std::string(size_t(count), byte).data(), count);
}

// Every line up to the one that begins with `prefix`, which must come.
std::vector<std::string> await(EngineProcess& engine, const std::string& prefix) {
  std::vector<std::string> lines = engine.read_until(prefix, 20000);
  EXPECT_TRUE(arrived(lines, prefix));
  return lines;
}

// KQ v KR where one ply finds no capture: a table score at depth 1 comes
// from the root's own table.
const char* const QUIET_KQKR = "k7/8/8/8/8/8/5r2/K2Q4 w - - 0 1";

const char* const CHECKED_ALL = "info string Syzygy checksums: 70 files checked, 0 damaged";

}  // namespace

TEST(Syzygy, OptionsAreDeclaredAndAPathPrintsOneLine) {
  REQUIRE_TABLES();
  const std::vector<std::string> lines =
      lines_of(run_engine({}, session(TABLES,
                                      "setoption name SyzygyPath value <empty>\n"
                                      "setoption name SyzygyPath value " +
                                          TABLES + ":" + TABLES + "\n")));
  const std::vector<std::string> expected_options = {
      "option name SyzygyPath type string default <empty>",
      "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
      "option name Syzygy50MoveRule type check default true",
      "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
      "option name SyzygyVerify type check default true",
  };
  EXPECT_EQ(matching(lines, "^option name Syzygy"), expected_options);
  // The same folder twice holds the same tables.
  const std::vector<std::string> expected_notes = {
      FOUND_ALL,
      "info string Syzygy tablebases: 0 WDL and 0 DTZ tables found, largest 0 pieces",
      FOUND_ALL,
  };
  EXPECT_EQ(matching(lines, "^info string"), expected_notes);
}

// Each case: a table position, its outcome for the side to move, and the
// score the engine shows for it. The move must keep the outcome (leave the
// opponent the opposite one), and a winning move must zero soonest.
TEST(Syzygy, RootMovesKeepTheBestOutcomeAndAWinZeroesSoonest) {
  REQUIRE_TABLES();
  struct Case {
    const char* fen;
    unsigned outcome;
    const char* score;
  };
  const Case cases[] = {
      {"8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1", TB_WIN, "cp 32638"},      // KQ v KR
      {"8/8/8/4k3/8/8/8/KBN5 w - - 0 1", TB_WIN, "cp 32638"},       // KBN v K
      {"8/8/8/8/8/4k3/4P3/4K3 b - - 0 1", TB_DRAW, "cp 0"},         // KP v K
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", TB_WIN, "cp 32638"},      // KP v K
      {"8/8/3R4/8/8/8/6pk/3K4 w - - 0 1", TB_DRAW, "cp 0"},         // KR v KP
      {"8/8/8/8/1k6/8/1p6/1K5R w - - 30 60", TB_WIN, "cp 32638"},   // KR v KP
      {"8/8/8/8/8/5k2/2r5/1K1Q4 b - - 0 1", TB_LOSS, "cp -32638"},  // KR v KQ
      {"6k1/8/6K1/8/8/8/8/2R5 w - - 0 1", TB_WIN, "mate 1"},        // a mate found shows as one
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = lines_of(
        run_engine({}, session(TABLES, "position fen " + std::string(c.fen) + "\ngo depth 8\n")));
    const std::string move = bestmove(lines);
    ASSERT_FALSE(move.empty()) << c.fen;
    const Probe p = probe_after(c.fen, move);
    EXPECT_EQ(p.root, c.outcome) << c.fen;
    EXPECT_EQ(p.outcome, TB_WIN - c.outcome) << c.fen << " " << move;
    if (c.outcome == TB_WIN) {
      EXPECT_EQ(p.dtz, p.best_dtz) << c.fen << " " << move;
    }
    EXPECT_NE(last_score_line(lines).find("score " + std::string(c.score) + " "), std::string::npos)
        << c.fen << ": " << last_score_line(lines);
    EXPECT_NE(field_after(last_score_line(lines), "tbhits"), "") << c.fen;
  }
}

// Five pieces, out of the tables' reach at the root: the search finds the
// win through a capture into a 4-piece table, counts the probes, and the
// options that forbid probing leave the search without them.
TEST(Syzygy, TheSearchProbesWithinTheLimits) {
  REQUIRE_TABLES();
  const std::string fen = "8/8/8/3k4/8/1r6/1R6/KQ6 w - - 0 1";
  auto last = [&](const std::string& options) {
    return last_score_line(lines_of(
        run_engine({}, session(TABLES, options + "position fen " + fen + "\ngo depth 8\n"))));
  };
  const std::string probing = last("");
  EXPECT_NE(probing.find("score cp 32638 "), std::string::npos) << probing;
  EXPECT_GT(std::stoll(field_after(probing, "tbhits")), 0) << probing;
  for (const char* off : {"setoption name SyzygyProbeLimit value 0\n",
                          "setoption name SyzygyProbeDepth value 100\n"}) {
    const std::string line = last(off);
    EXPECT_EQ(field_after(line, "tbhits"), "0") << off << line;
    EXPECT_EQ(line.find("score cp 32638 "), std::string::npos) << off << line;
  }
  // Without a path nothing is probed and no line counts hits.
  const std::vector<std::string> plain =
      lines_of(run_engine({}, "uci\nposition fen " + fen + "\ngo depth 8\nisready\n"));
  EXPECT_TRUE(matching(plain, "tbhits").empty());
  EXPECT_TRUE(matching(plain, "^info string").empty());
}

// UCI_ShowWDL: exact triples in table positions (a win the fifty-move rule
// spoils is a draw while the rule counts), the model's elsewhere.
TEST(Syzygy, ShowWdlIsExactInTablePositions) {
  REQUIRE_TABLES();
  struct Case {
    const char* options;
    const char* fen;
    const char* wdl;
  };
  const Case cases[] = {
      {"", "8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1", "1000 0 0"},
      {"", "8/8/8/8/8/4k3/4P3/4K3 b - - 0 1", "0 1000 0"},
      {"", "8/8/8/8/8/5k2/2r5/1K1Q4 b - - 0 1", "0 0 1000"},
      {"", "8/8/8/4Q3/8/3k4/3r4/1K6 w - - 90 1", "0 1000 0"},
      {"setoption name Syzygy50MoveRule value false\n", "8/8/8/4Q3/8/3k4/3r4/1K6 w - - 90 1",
       "1000 0 0"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = lines_of(run_engine(
        {}, session(TABLES, std::string(c.options) + "setoption name UCI_ShowWDL value true\n" +
                                "position fen " + c.fen + "\ngo depth 6\n")));
    const std::vector<std::string> scores = matching(lines, "^info score ");
    ASSERT_FALSE(scores.empty()) << c.fen;
    for (const std::string& l : scores)
      EXPECT_NE(l.find(" wdl " + std::string(c.wdl) + " depth "), std::string::npos)
          << c.options << c.fen << ": " << l;
  }
}

// A path set during a search is loaded when it ends; the search keeps its
// tables and answers.
TEST(Syzygy, APathSetDuringASearchIsLoadedAfterIt) {
  REQUIRE_TABLES();
  const EngineRun run = run_engine_fed_by(
      "printf 'uci\\nposition fen 8/8/8/3k4/8/1r6/1R6/KQ6 w - - 0 1\\ngo infinite\\n'; sleep 0.2; "
      "printf 'setoption name SyzygyPath value " +
      TABLES + "\\n'; sleep 0.2; printf 'stop\\nisready\\n'");
  const std::vector<std::string> lines = lines_of(run);
  auto at = [&](const std::string& prefix) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  ASSERT_NE(at("bestmove "), lines.end());
  ASSERT_NE(at(FOUND_ALL), lines.end());
  EXPECT_LT(at("bestmove "), at(FOUND_ALL));
  EXPECT_NE(at("readyok"), lines.end());
}

// Several threads probe the same tables; the ThreadSanitizer build runs
// this (its name begins with Threads).
TEST(ThreadsSyzygy, HelpersProbeTheTablesBesideTheMainThread) {
  REQUIRE_TABLES();
  const std::vector<std::string> lines = lines_of(
      run_engine({}, session(TABLES,
                             "setoption name Threads value 4\n"
                             "position fen 8/8/8/3k4/8/1r6/1R6/KQ6 w - - 0 1\ngo depth 9\n"
                             "position fen 8/8/8/4k3/8/8/8/KBN5 w - - 0 1\ngo depth 9\n")));
  EXPECT_EQ(matching(lines, "^bestmove ").size(), 2u);
  EXPECT_EQ(matching(lines, "^info score cp 32638 ").size() > 0, true);
}

// The check runs beside a search of four threads that starts at once:
// tables become usable under the searching threads.
TEST(ThreadsSyzygy, TheCheckRunsBesideASearch) {
  REQUIRE_TABLES();
  EngineProcess engine;
  engine.send("uci\nsetoption name Threads value 4\nsetoption name SyzygyPath value " + TABLES +
              "\nposition fen 8/8/8/3k4/8/1r6/1R6/KQ6 w - - 0 1\ngo depth 12\n");
  std::vector<std::string> lines = await(engine, "bestmove ");
  if (matching(lines, "checksums").empty()) {
    const std::vector<std::string> rest = await(engine, "info string Syzygy checksums");
    lines.insert(lines.end(), rest.begin(), rest.end());
  }
  EXPECT_EQ(matching(lines, "^info string"), (std::vector<std::string>{FOUND_ALL, CHECKED_ALL}));
  // The hash cleared: else the first search's entries can answer the second
  // without a probe (it did under ThreadSanitizer, with tbhits 0).
  engine.send("setoption name Clear Hash\ngo depth 9\n");
  // The tables' win; or, on a loaded machine, a mate that the four threads
  // found through them, deeper than the depth asked.
  const std::string last = last_score_line(await(engine, "bestmove "));
  EXPECT_TRUE(last.find("score cp 32638 ") != std::string::npos ||
              last.find("score mate ") != std::string::npos)
      << last;
  EXPECT_EQ(last.find(" tbhits 0 "), std::string::npos) << last;
  EXPECT_EQ(engine.finish(), 0);
}

// Damaged copies of the tables in a temporary folder, one kind of damage
// per table: each is left out with exactly one line naming it and why,
// the rest load, and a search that needs the damaged material still
// answers.
TEST(Syzygy, DamagedTablesAreLeftOutWithOneLineEach) {
  REQUIRE_TABLES();
  const fs::path dir = copy_of_tables("zentrik-damaged");
  auto file = [&](const char* name) { return (dir / name).string(); };
  // A download cut short at an odd length; the header of another kind of
  // table; a folder, a named pipe (opening it would wait for a writer for
  // ever) and a dangling link where tables should be.
  fs::resize_file(file("KQvKR.rtbw"), fs::file_size(file("KQvKR.rtbw")) / 2);
  // Cut at a complete table's length (64 n + 16 bytes): only the header's
  // sizes tell. The library would read what lies past the end.
  const uintmax_t kpkp = fs::file_size(file("KPvKP.rtbz")) / 2 / 64 * 64 + 16;
  fs::resize_file(file("KPvKP.rtbz"), kpkp);
  fs::copy_file(file("KRvK.rtbz"), file("KRvK.rtbw"), fs::copy_options::overwrite_existing);
  fs::remove(file("KBvK.rtbw"));
  fs::create_directory(file("KBvK.rtbw"));
  fs::remove(file("KNvK.rtbw"));
  ASSERT_EQ(mkfifo(file("KNvK.rtbw").c_str(), 0600), 0);
  fs::remove(file("KPvK.rtbz"));
  fs::create_symlink(dir / "nowhere.rtbz", file("KPvK.rtbz"));
  const std::string missing = (dir / "missing").string();
  const std::string a_file = file("KQvK.rtbw");
  const std::vector<std::string> lines = lines_of(
      run_engine({}, session(dir.string() + ":" + missing + ":" + a_file,
                             "position fen 8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1\ngo depth 8\n"
                             "position fen 8/8/8/8/4k3/8/4P3/4K3 w - - 0 1\ngo depth 8\n")));
  const std::vector<std::string> expected = {
      "info string Syzygy folder " + missing + " left out: it is not a folder that can be read",
      "info string Syzygy folder " + a_file + " left out: it is not a folder that can be read",
      "info string Syzygy table " + file("KRvK.rtbw") +
          " left out: its header is not that of this kind of table",
      "info string Syzygy table " + file("KBvK.rtbw") + " left out: it is not a regular file",
      "info string Syzygy table " + file("KNvK.rtbw") + " left out: it is not a regular file",
      "info string Syzygy table " + file("KPvK.rtbz") + " left out: it is not a regular file",
      "info string Syzygy table " + file("KQvKR.rtbw") + " left out: its size (" +
          std::to_string(fs::file_size(file("KQvKR.rtbw"))) +
          " bytes) is not that of a complete table",
      "info string Syzygy table " + file("KPvKP.rtbz") + " left out: it is shorter (" +
          std::to_string(kpkp) + " bytes) than its header says (at least 54344 bytes)",
      "info string Syzygy tablebases: 31 WDL and 29 DTZ tables found, largest 4 pieces",
  };
  EXPECT_EQ(matching(lines, "^info string"), expected);
  EXPECT_EQ(matching(lines, "^bestmove ").size(), 2u);
  fs::remove_all(dir);
}

// With the check on (the default): the shared set passes whole, one line
// after the found-tables line, and its tables are then probed.
TEST(Syzygy, TheCheckPassesTheSharedSetAndItsTablesAreThenUsed) {
  REQUIRE_TABLES();
  EngineProcess engine;
  engine.send("uci\nsetoption name SyzygyPath value " + TABLES + "\n");
  const std::vector<std::string> lines = await(engine, "info string Syzygy checksums");
  EXPECT_EQ(matching(lines, "^info string"), (std::vector<std::string>{FOUND_ALL, CHECKED_ALL}));
  engine.send("position fen 8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1\ngo depth 8\n");
  const std::vector<std::string> search = await(engine, "bestmove ");
  EXPECT_NE(last_score_line(search).find("score cp 32638 "), std::string::npos)
      << last_score_line(search);
  EXPECT_EQ(engine.finish(), 0);
}

// Damage inside files, where sizes and headers stay whole or nearly: the
// header's bytes, the index's, the data's and the checksum itself, in
// tables of both kinds. The check leaves each damaged file out with one
// line, the engine goes on and still probes the whole tables; tbverify
// names the same files.
TEST(Syzygy, DamagedContentsAreLeftOutByTheCheckAndNamedByTbverify) {
  REQUIRE_TABLES();
  const fs::path dir = copy_of_tables("zentrik-contents");
  auto file = [&](const char* name) { return (dir / name).string(); };
  overwrite(file("KRvKB.rtbw"), 12, 8, '\x5a');                                       // header
  overwrite(file("KBNvK.rtbw"), 200, 64, '\xff');                                     // index
  overwrite(file("KQvKR.rtbw"), long(fs::file_size(file("KQvKR.rtbw")) / 2), 64, 0);  // data
  overwrite(file("KRvKP.rtbz"), 4000, 64, '\x11');                                    // data, DTZ
  overwrite(file("KPvK.rtbw"), -16, 16, '\x42');                                      // checksum
  const std::string left = "info string Syzygy table ";
  const std::string bad = " left out: its checksum does not match its contents";
  EngineProcess engine;
  engine.send("uci\nsetoption name SyzygyPath value " + dir.string() + "\n");
  const std::vector<std::string> lines = await(engine, "info string Syzygy checksums");
  // The header's damage is seen as the path is set, the rest by the check.
  const std::vector<std::string> expected = {
      left + file("KRvKB.rtbw") + " left out: its header is damaged",
      "info string Syzygy tablebases: 34 WDL and 34 DTZ tables found, largest 4 pieces",
      left + file("KPvK.rtbw") + bad,
      left + file("KBNvK.rtbw") + bad,
      left + file("KQvKR.rtbw") + bad,
      left + file("KRvKP.rtbz") + bad,
      "info string Syzygy checksums: 65 files checked, 4 damaged",
  };
  EXPECT_EQ(matching(lines, "^info string"), expected);
  // A damaged table is not probed: no table score at its root, where one
  // ply finds no capture into a smaller table; a whole one still is.
  engine.send("position fen " + std::string(QUIET_KQKR) + "\ngo depth 1\n");
  const std::string damaged_root = last_score_line(await(engine, "bestmove "));
  EXPECT_EQ(damaged_root.find("score cp 32638 "), std::string::npos) << damaged_root;
  engine.send("position fen k7/8/8/8/8/8/5n2/K2Q4 w - - 0 1\ngo depth 1\n");
  const std::string whole_root = last_score_line(await(engine, "bestmove "));
  EXPECT_NE(whole_root.find("score cp 32638 "), std::string::npos) << whole_root;
  EXPECT_EQ(engine.finish(), 0);

  const EngineRun verify = run_engine({"tbverify", dir.string()}, "");
  EXPECT_EQ(verify.exit_code, 1);
  const std::vector<std::string> report = split_lines(verify.out);
  EXPECT_EQ(matching(report, "OK$").size(), 65u);
  const std::string no_match = ": its checksum does not match its contents";
  EXPECT_EQ(matching(report, ": it"),
            (std::vector<std::string>{"KBNvK.rtbw" + no_match, "KPvK.rtbw" + no_match,
                                      "KQvKR.rtbw" + no_match, "KRvKB.rtbw: its header is damaged",
                                      "KRvKP.rtbz" + no_match}));
  EXPECT_EQ(report.back(), "70 tables checked, 5 damaged");
  EXPECT_EQ(run_engine({"tbverify", TABLES}, "").exit_code, 0);
  fs::remove_all(dir);
}

// Without the check, damaged tables that make the library read outside
// its memory in the search, or recurse out of stack as the loader sets the
// table up (both SIGSEGV): the fault is survived, the table left out with
// one line, and the search answers; the other tables are still probed.
TEST(Syzygy, AFaultInsideTheLibraryLeavesTheTableOut) {
  REQUIRE_TABLES();
  struct Case {
    long offset;
    char byte;
    bool at_load;
  };
  for (const Case& c : {Case{500, '\xff', false}, Case{400, '\x7f', true}}) {
    const fs::path dir = copy_of_tables("zentrik-fault");
    overwrite(dir / "KQvKR.rtbw", c.offset, 64, c.byte);
    const std::vector<std::string> lines = lines_of(
        run_engine({}, session(dir.string(),
                               "position fen 8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1\ngo depth 10\n"
                               "position fen k7/8/8/8/8/8/5n2/K2Q4 w - - 0 1\ngo depth 1\n")));
    const std::string fault = "info string Syzygy table " + (dir / "KQvKR.rtbw").string() +
                              " left out: reading it faulted (SIGSEGV): it is damaged, or "
                              "changed since it was loaded";
    const std::vector<std::string> expected =
        c.at_load ? std::vector<std::string>{fault,
                                             "info string Syzygy tablebases: 34 WDL and 35 DTZ "
                                             "tables found, largest 4 pieces"}
                  : std::vector<std::string>{FOUND_ALL, fault};
    EXPECT_EQ(matching(lines, "^info string"), expected) << c.offset;
    EXPECT_EQ(matching(lines, "^bestmove ").size(), 2u);
    EXPECT_NE(last_score_line(lines).find("score cp 32638 depth 1 "), std::string::npos)
        << last_score_line(lines);
    fs::remove_all(dir);
  }
}

// A table cut short after it was checked and read (the mapping then ends
// before the library's reads do: SIGBUS) is left out with one line; the
// search answers, and the process ends normally.
TEST(Syzygy, AFileTruncatedWhileMappedIsLeftOut) {
  REQUIRE_TABLES();
  const fs::path dir = copy_of_tables("zentrik-truncated");
  EngineProcess engine;
  engine.send("uci\nsetoption name SyzygyPath value " + dir.string() + "\n");
  await(engine, "info string Syzygy checksums");
  engine.send("position fen 8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1\ngo depth 8\n");
  EXPECT_NE(last_score_line(await(engine, "bestmove ")).find("score cp 32638 "), std::string::npos);
  fs::resize_file(dir / "KQvKR.rtbw", 4096);
  engine.send("setoption name Clear Hash\nposition fen " + std::string(QUIET_KQKR) +
              "\ngo depth 1\n");
  const std::vector<std::string> lines = await(engine, "bestmove ");
  EXPECT_EQ(matching(lines, "^info string"),
            (std::vector<std::string>{"info string Syzygy table " + (dir / "KQvKR.rtbw").string() +
                                      " left out: reading it faulted (SIGBUS): it is damaged, or "
                                      "changed since it was loaded"}));
  EXPECT_EQ(last_score_line(lines).find("score cp 32638 "), std::string::npos);
  EXPECT_EQ(engine.finish(), 0);
  fs::remove_all(dir);
}

#endif  // ZENTRIK_TABLEBASES
