// Whole-executable tests of the answer to "go": exactly one legal bestmove
// however early the search is ended, and in time for the clock from the
// first search of a fresh process on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "support/run_engine.h"
#include "support/timing.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// About forty moves, with captures everywhere: depth 1 alone takes some ms.
const char* const BUSY = "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1";

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The "bestmove" line names a legal move of the position, and its ponder
// move a legal reply.
void expect_legal_answer(const std::string& fen, const std::string& line) {
  char best[16] = "", ponder[16] = "";
  const int fields = std::sscanf(line.c_str(), "bestmove %15s ponder %15s", best, ponder);
  ASSERT_GE(fields, 1) << line;
  static Position pos;
  int consumed = 0;
  ASSERT_EQ(read_fen(pos, fen.c_str(), &consumed), 1);
  const Move m = parse_legal_move(best, pos);
  ASSERT_NE(m, NO_MOVE) << line;
  if (fields == 2) {
    make_move(pos, m);
    EXPECT_NE(parse_legal_move(ponder, pos), NO_MOVE) << line;
  }
}

}  // namespace

TEST(GoAnswer, EverySearchEndedEarlyAnswersWithOneLegalMove) {
  // Each session comes in one piece: the input thread serves the line after
  // "go" at once, and the search takes its event at its first poll, long
  // before the first iteration could complete in the busy position.
  struct Case {
    const char* fen;
    const char* commands;
  };
  const Case cases[] = {
      {START, "go infinite\nstop\n"},
      {BUSY, "go infinite\nstop\n"},
      {BUSY, "go infinite\n"},  // the end of input releases it
      {BUSY, "go movetime 1\n"},
      {BUSY, "go wtime 60 btime 60\n"},
      {BUSY, "go ponder\nstop\n"},
      {BUSY, "go ponder\nponderhit\n"},
      {BUSY, "go ponder wtime 100 btime 100\nponderhit\n"},
      // "ucinewgame" ends a ponder search that then waits for its release.
      {BUSY, "go ponder\nucinewgame\nstop\n"},
      {BUSY, "go infinite searchmoves a2a3 h2h4\nstop\n"},
      {BUSY, "setoption name MultiPV value 3\ngo infinite\nstop\n"},
  };
  for (const Case& c : cases) {
    const EngineRun run =
        run_engine({}, std::string("uci\nposition fen ") + c.fen + "\n" + c.commands);
    EXPECT_EQ(run.exit_code, 0);
    const auto lines = split_lines(run.out);
    const auto answers = lines_starting(lines, "bestmove ");
    ASSERT_EQ(answers.size(), 1u) << c.commands << run.out;
    EXPECT_TRUE(lines_starting(lines, "info string ERROR").empty()) << c.commands;
    expect_legal_answer(c.fen, answers[0]);
    if (std::string(c.commands).find("searchmoves") != std::string::npos) {
      EXPECT_TRUE(trimmed(answers[0]).rfind("bestmove a2a3", 0) == 0 ||
                  trimmed(answers[0]).rfind("bestmove h2h4", 0) == 0)
          << answers[0];
    }
  }
}

TEST(GoAnswer, StopBeforeAnyIterationOverAPipe) {
  // "go infinite" and "stop" in one write, as a GUI stepping through a game
  // sends them: one answer, at once. The timed part starts once "readyok"
  // says the table is in memory, and its bound is wide for a loaded machine:
  // a lost "stop" would never answer at all.
  EngineProcess engine;
  engine.send(std::string("uci\nisready\nposition fen ") + BUSY + "\n");
  ASSERT_TRUE(engine.wait_for("readyok", scaled_ms(5000)));
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    engine.send("go infinite\nstop\n");
    const auto lines = engine.read_until("bestmove ", scaled_ms(5000));
    ASSERT_TRUE(arrived(lines, "bestmove "));
    EXPECT_LT(ms_since(start), scaled_ms(1000.0));
    expect_legal_answer(BUSY, lines.back());
  }
  engine.send("isready\n");
  const auto rest = engine.read_until("readyok", scaled_ms(5000));
  EXPECT_EQ(rest, std::vector<std::string>{"readyok"});  // no second answer came
}

// Bounds a client depends on, with wide margins for a loaded machine: the
// budgets here are a few ms, the limits hundreds. The session starts as GUIs
// start it, with "isready" after the handshake: its "readyok" comes once the
// table is in memory.
TEST(GoAnswer, ShortClocksAnswerInTimeFromTheFirstSearchOn) {
  struct Case {
    const char* fen;
    const char* go;
    double limit_ms;
  };
  const Case cases[] = {
      {BUSY, "go movetime 10\n", 10 + 240},
      {BUSY, "go wtime 300 btime 300\n", 300},  // never past the time left
      {START, "go movetime 1\n", 1 + 240},
      {START, "go wtime 100 btime 100 winc 0 binc 0\n", 100 + 150},
  };
  for (const Case& c : cases) {
    EngineProcess engine;  // a fresh process
    engine.send(std::string("uci\nisready\nposition fen ") + c.fen + "\n");
    ASSERT_TRUE(engine.wait_for("readyok", scaled_ms(5000)));
    for (int search = 0; search < 2; ++search) {
      const auto start = std::chrono::steady_clock::now();
      engine.send(c.go);
      const auto lines = engine.read_until("bestmove ", scaled_ms(5000));
      const double spent = ms_since(start);
      ASSERT_TRUE(arrived(lines, "bestmove ")) << c.go;
      EXPECT_LT(spent, scaled_ms(c.limit_ms)) << c.go << " search " << search;
      expect_legal_answer(c.fen, lines.back());
    }
  }
}
