// Whole-executable tests of the parallel search: with helper threads every
// rule a GUI relies on still holds (one legal answer per "go", legal lines,
// stop, ponderhit, option changes between and during searches), and Threads
// 1 is the single-threaded engine. The ThreadSanitizer build runs these.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/uci.h"
#include "support/run_engine.h"
#include "support/timing.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const BUSY = "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1";
const char* const ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
const char* const MATE_IN_TWO = "1k6/1P5R/1K6/8/8/8/8/2r5 w - - 0 1";

// True when every move text of `moves`, played one after another from the
// FEN, is a legal move where it is played.
bool legal_line(const std::string& fen, const std::vector<std::string>& moves) {
  static Position pos;
  int consumed = 0;
  if (read_fen(pos, fen.c_str(), &consumed) != 1) return false;
  for (const std::string& text : moves) {
    const Move m = parse_legal_move(text.c_str(), pos);
    if (m == NO_MOVE) return false;
    make_move(pos, m);
  }
  return true;
}

std::vector<std::string> words_after(const std::string& line, const std::string& keyword) {
  std::vector<std::string> words;
  const size_t at = line.find(" " + keyword + " ");
  if (at == std::string::npos) return words;
  std::istringstream in(line.substr(at + keyword.size() + 2));
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The moves of a "bestmove" line: the answer, then the ponder move if any.
std::vector<std::string> answer_moves(const std::string& line) {
  std::istringstream in(line);
  std::string word, best, ponder;
  in >> word >> best >> word >> ponder;
  std::vector<std::string> moves = {best};
  if (!ponder.empty()) moves.push_back(ponder);
  return moves;
}

// Every root line's pv and the answer with its ponder move are legal, and
// there is exactly one answer.
void expect_legal_output(const std::string& fen, const std::vector<std::string>& lines) {
  int answers = 0;
  for (const std::string& line : lines) {
    if (line.rfind("info score ", 0) == 0) {
      EXPECT_TRUE(legal_line(fen, words_after(line, "pv"))) << fen << "\n" << line;
    } else if (line.rfind("bestmove ", 0) == 0) {
      ++answers;
      EXPECT_TRUE(legal_line(fen, answer_moves(line))) << fen << "\n" << line;
    }
    EXPECT_EQ(line.rfind("info string ERROR", 0), std::string::npos) << line;
  }
  EXPECT_EQ(answers, 1) << fen;
}

// The output of a session with times and rates masked.
std::string masked(const std::string& out) {
  static const std::regex varying(" (time|nps) [0-9]+");
  return std::regex_replace(out, varying, " $1 T");
}

}  // namespace

TEST(ThreadsSession, FixedDepthSearchesAnswerWithLegalLines) {
  for (const char* fen : {START, KIWIPETE, BUSY, ENDGAME, MATE_IN_TWO}) {
    for (const char* extra : {"", "setoption name MultiPV value 3\n"}) {
      const EngineRun run =
          run_engine({}, std::string("uci\nsetoption name Threads value 4\n") + extra +
                             "position fen " + fen + "\ngo depth 7\nisready\n");
      EXPECT_EQ(run.exit_code, 0) << fen;
      EXPECT_EQ(run.err, "") << fen;
      const auto lines = split_lines(run.out);
      EXPECT_FALSE(lines_starting(lines, "info score ").empty()) << fen;
      expect_legal_output(fen, lines);
      // Every iteration up to the limit is reported by the main thread alone.
      EXPECT_FALSE(lines_starting(lines, "info score cp").empty() &&
                   lines_starting(lines, "info score mate").empty());
    }
  }
}

TEST(ThreadsSession, BadThreadValuesAreIgnoredSilently) {
  // Each value leaves Threads at 1: the output is the single-threaded
  // engine's, line for line.
  const std::string search = "position fen " + std::string(KIWIPETE) + "\ngo depth 7\nisready\n";
  const EngineRun plain = run_engine({}, "uci\n" + search);
  ASSERT_EQ(plain.exit_code, 0);
  for (const char* bad : {"setoption name Threads value 0\n", "setoption name Threads value 257\n",
                          "setoption name Threads value x\n", "setoption name Threads value\n",
                          "setoption name Threads\n", "setoption name Threads value -4\n"}) {
    const EngineRun run = run_engine({}, std::string("uci\n") + bad + search);
    EXPECT_EQ(run.exit_code, 0) << bad;
    EXPECT_EQ(masked(run.out), masked(plain.out)) << bad;
  }
}

TEST(ThreadsSession, OneThreadAfterManyIsTheSingleThreadedEngine) {
  const std::string search = "position fen " + std::string(BUSY) + "\ngo depth 7\nisready\n";
  const EngineRun plain = run_engine({}, "uci\n" + search);
  const EngineRun back = run_engine(
      {}, "uci\nsetoption name Threads value 6\nsetoption name Threads value 1\n" + search);
  EXPECT_EQ(back.exit_code, 0);
  EXPECT_EQ(masked(back.out), masked(plain.out));
  // The handshake declares the option.
  EXPECT_NE(plain.out.find("option name Threads type spin default 1 min 1 max 256\n"),
            std::string::npos);
}

TEST(ThreadsSession, StopPonderhitAndClocksEndEveryThread) {
  EngineProcess engine;
  engine.send("uci\nsetoption name Threads value 4\nisready\n");
  ASSERT_TRUE(engine.wait_for("readyok", scaled_ms(20000)));
  struct Case {
    const char* fen;
    const char* go;
    int wait_ms;       // before the second line
    const char* then;  // sent after the wait, or ""
    double limit_ms;   // answer within this time of the second line (or of "go")
  };
  const Case cases[] = {
      {BUSY, "go infinite\nstop\n", 0, "", 1000},
      {BUSY, "go infinite\n", 300, "stop\n", 1000},
      // A timed search sees "stop" at its next poll, as any search does; the
      // bound is wide for a machine with more threads than cores, and a lost
      // "stop" would take the 20 s.
      {KIWIPETE, "go movetime 20000\n", 300, "stop\n", 12000},
      {KIWIPETE, "go ponder wtime 2000 btime 2000\n", 300, "ponderhit\n", 1500},
      {START, "go ponder\n", 200, "stop\n", 1000},
      {BUSY, "go movetime 300\n", 0, "", 1300},
      {BUSY, "go wtime 500 btime 500\n", 0, "", 1500},
      {ENDGAME, "go nodes 200000\n", 0, "", 10000},
      {MATE_IN_TWO, "go mate 2\n", 0, "", 10000},
  };
  for (const Case& c : cases) {
    engine.send(std::string("position fen ") + c.fen + "\n");
    auto start = std::chrono::steady_clock::now();
    engine.send(c.go);
    if (c.wait_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.wait_ms));
      start = std::chrono::steady_clock::now();
      engine.send(c.then);
    }
    auto lines = engine.read_until("bestmove ", scaled_ms(60000));
    const double spent = ms_since(start);
    ASSERT_TRUE(arrived(lines, "bestmove ")) << c.go;
    EXPECT_LT(spent, scaled_ms(c.limit_ms)) << c.go;
    // Root lines printed while the position was still the search's.
    expect_legal_output(c.fen, lines_starting(lines, "bestmove "));
    const auto root_lines = lines_starting(lines, "info score ");
    for (const std::string& line : root_lines)
      EXPECT_TRUE(legal_line(c.fen, words_after(line, "pv"))) << line;
    // The answer and its ponder move are the last line shown, whichever
    // thread's line that is. (A mate score shows only the moves to the mate:
    // none for the "mate 0" of a first iteration.)
    const auto pv =
        root_lines.empty() ? std::vector<std::string>{} : words_after(root_lines.back(), "pv");
    if (!pv.empty()) {
      const auto answer = answer_moves(lines.back());
      EXPECT_EQ(answer[0], pv[0]) << c.go << root_lines.back();
      if (answer.size() > 1 && pv.size() > 1) {
        EXPECT_EQ(answer[1], pv[1]) << c.go;
      }
    }
    // Nothing more comes: one answer per "go".
    engine.send("isready\n");
    EXPECT_EQ(engine.read_until("readyok", scaled_ms(10000)), std::vector<std::string>{"readyok"})
        << c.go;
  }
  EXPECT_EQ(engine.finish(), 0);
}

TEST(ThreadsSession, OptionChangesBetweenAndDuringSearches) {
  EngineProcess engine;
  engine.send("uci\nsetoption name Threads value 4\nposition fen " + std::string(KIWIPETE) +
              "\ngo depth 8\n");
  expect_legal_output(KIWIPETE,
                      lines_starting(engine.read_until("bestmove ", scaled_ms(60000)), "bestmove"));
  // Between searches: the table and the thread count change, a new game.
  const char* between[] = {"setoption name Hash value 32\n",
                           "setoption name Threads value 2\n",
                           "ucinewgame\n",
                           "setoption name Threads value 7\n",
                           "setoption name Threads value 1\n",
                           "setoption name Threads value 3\nsetoption name Hash value 8\n"};
  for (const char* change : between) {
    engine.send(change);
    engine.send("position fen " + std::string(BUSY) + "\ngo depth 7\n");
    const auto lines = engine.read_until("bestmove ", scaled_ms(60000));
    ASSERT_TRUE(arrived(lines, "bestmove ")) << change;
    expect_legal_output(BUSY, lines_starting(lines, "bestmove "));
  }
  // During a search: a new table under the running threads, a new thread
  // count for the next search, a new game; then stop.
  const char* during[] = {"setoption name Hash value 16\n", "setoption name Threads value 8\n",
                          "setoption name Hash value 4\nsetoption name Threads value 2\n",
                          "ucinewgame\n", "isready\n"};
  for (const char* change : during) {
    engine.send("position fen " + std::string(KIWIPETE) + "\ngo infinite\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    engine.send(change);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    engine.send("stop\n");
    const auto lines = engine.read_until("bestmove ", scaled_ms(60000));
    ASSERT_TRUE(arrived(lines, "bestmove ")) << change;
    expect_legal_output(KIWIPETE, lines_starting(lines, "bestmove "));
  }
  // The end of input during a search with helpers: the answer, then a clean
  // exit.
  engine.send("go infinite\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(engine.finish(), 0);
}

// Eight threads fill a 1 MB table many times over: "hashfull" reaches the
// full table and never passes it, though the threads race for its empty
// entries. The search runs until two progress lines (the lines that carry
// the figure, every 524288 moves of the main thread) have come after the
// table was nearly full, however slowly the machine lets the main thread on.
TEST(ThreadsSession, HashfullNeverPassesAThousand) {
  EngineProcess engine;
  engine.send("uci\nsetoption name Hash value 1\nsetoption name Threads value 8\nisready\n");
  ASSERT_TRUE(engine.wait_for("readyok", scaled_ms(20000)));
  engine.send("position fen " + std::string(KIWIPETE) + "\ngo infinite\n");
  const std::regex hashfull(R"( hashfull (\d+))");
  int highest = -1, lines_after_full = 0;
  const auto check = [&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      std::smatch m;
      if (!std::regex_search(line, m, hashfull)) continue;
      const int value = std::stoi(m[1]);
      EXPECT_LE(value, 1000) << line;
      if (highest >= 900) ++lines_after_full;
      highest = std::max(highest, value);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  while (lines_after_full < 2 && ms_since(start) < scaled_ms(60000.0))
    check(engine.read_until("info depth ", scaled_ms(60000)));
  engine.send("stop\n");
  const auto rest = engine.read_until("bestmove ", scaled_ms(60000));
  ASSERT_TRUE(arrived(rest, "bestmove "));
  check(rest);
  EXPECT_GE(lines_after_full, 2) << "highest " << highest;
  EXPECT_EQ(engine.finish(), 0);
}

TEST(ThreadsSession, QuitDuringASearchJoinsTheHelpers) {
  const EngineRun run = run_engine_fed_by(
      "printf 'uci\\nsetoption name Threads value 4\\ngo infinite\\n'; sleep 0.3; "
      "printf 'quit\\n'");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
}
