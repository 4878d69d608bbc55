// Whole-executable tests of the options that act on the search: Clear Hash
// (the next search prints what a fresh process prints), Move Overhead and
// the strength limit and its seed. Times and rates are masked, never
// asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "frontend/strength.h"
#include "frontend/uci.h"
#include "support/run_engine.h"
#include "support/timing.h"

namespace {

constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

std::vector<std::string> masked(const std::vector<std::string>& lines) {
  static const std::regex time_field(" time [0-9]+ ");
  static const std::regex nps_field(" nps [0-9]+ ");
  std::vector<std::string> out;
  for (std::string l : lines) {
    l = std::regex_replace(l, time_field, " time T ");
    out.push_back(std::regex_replace(l, nps_field, " nps N "));
  }
  return out;
}

// The masked lines after the first "readyok": the searches before it only
// leave their traces in the tables.
std::vector<std::string> after_ready(const EngineRun& run) {
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = split_lines(run.out);
  auto ready = std::find(lines.begin(), lines.end(), "readyok");
  EXPECT_NE(ready, lines.end());
  return masked(std::vector<std::string>(ready == lines.end() ? ready : ready + 1, lines.end()));
}

// The search compared: deep enough for a progress line with its hashfull
// figure, with the statistics block (cache hits) after its bestmove.
const std::string COMPARED = "position fen " + std::string(KIWIPETE) + "\ngo depth 9\n";
const std::string EARLIER = "position startpos moves e2e4 c7c5 g1f3\ngo depth 9\n";

std::vector<std::string> fresh_process() {
  return after_ready(run_engine({}, "uci\ndebug on\nisready\n" + COMPARED));
}

}  // namespace

TEST(ClearHash, TheNextSearchPrintsWhatAFreshProcessPrints) {
  const std::vector<std::string> fresh = fresh_process();
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(std::count_if(fresh.begin(), fresh.end(),
                          [](const std::string& l) { return l.find(" hashfull ") != l.npos; }),
            1);
  // The same search after another one, the button pressed in between: once,
  // twice (the second time on an empty table) and with a value, which a
  // button ignores.
  for (const std::string& between :
       {std::string("setoption name Clear Hash\n"),
        std::string("setoption name Clear Hash\nsetoption name Clear Hash\n"),
        std::string("setoption name Clear Hash value anything\n")}) {
    EXPECT_EQ(
        after_ready(run_engine({}, "uci\ndebug on\n" + EARLIER + between + "isready\n" + COMPARED)),
        fresh)
        << between;
  }
  // Without the button the tables carry over and the lines differ, also
  // after "ucinewgame", which clears nothing.
  for (const std::string& between : {std::string(""), std::string("ucinewgame\n")}) {
    EXPECT_NE(
        after_ready(run_engine({}, "uci\ndebug on\n" + EARLIER + between + "isready\n" + COMPARED)),
        fresh)
        << between;
  }
}

// Pressed while "go infinite" runs: the search goes on and answers "stop"
// as usual, and the tables are cleared once it has ended. Each step waits for
// the engine's answer, not for a pause, so a starved machine sees the same.
TEST(ClearHash, DuringASearchItWaitsForTheSearchToEnd) {
  const std::vector<std::string> fresh = fresh_process();
  EngineProcess engine;
  engine.send("uci\ndebug on\nposition startpos moves e2e4 c7c5 g1f3\ngo infinite\n");
  // A finished iteration: the search is running and has filled the tables.
  ASSERT_TRUE(engine.wait_for("info score ", scaled_ms(60000)));
  engine.send("setoption name Clear Hash\nstop\n");
  ASSERT_TRUE(engine.wait_for("bestmove ", scaled_ms(60000)));
  engine.send("isready\n");
  ASSERT_TRUE(engine.wait_for("readyok", scaled_ms(60000)));
  engine.send(COMPARED);
  engine.close_input();
  // Everything up to the end of the output: the search and its statistics.
  const std::vector<std::string> lines = engine.read_until("\x01", scaled_ms(120000));
  // The same lines as a fresh process's, and so no second answer from the
  // infinite search either.
  EXPECT_EQ(masked(lines), fresh);
  EXPECT_EQ(engine.finish(), 0);
}

// A clock reserve larger than the clock: every search still answers with a
// move, at once.
TEST(MoveOverhead, LargerThanTheClockStillAnswers) {
  const EngineRun run =
      run_engine({},
                 "uci\nsetoption name Move Overhead value 5000\nposition startpos\n"
                 "go wtime 3000 btime 3000 winc 100 binc 100\nposition startpos moves e2e4\n"
                 "go wtime 200 btime 200\nposition startpos moves e2e4 e7e5\n"
                 "go wtime 1 btime 1\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> answers = lines_starting(split_lines(run.out), "bestmove ");
  ASSERT_EQ(answers.size(), 3u);
  for (const std::string& a : answers) EXPECT_NE(a, "bestmove 0000");
}

// Slow Mover reaches the search: 6.5 s on the clock plan 100 ms, ten times
// that at 1000 % and a tenth of it at 10 %. A search never ends before its
// budget, so the lower bound holds on any machine; the timed part starts
// once "readyok" says the table is in memory.
TEST(SlowMover, ScalesTheClocksPlan) {
  EngineProcess engine;
  engine.send("uci\nisready\nposition startpos\n");
  ASSERT_TRUE(engine.wait_for("readyok", scaled_ms(5000)));
  auto timed = [&](const char* percent) {
    engine.send(std::string("setoption name Slow Mover value ") + percent + "\n");
    const auto start = std::chrono::steady_clock::now();
    engine.send("go wtime 6500 btime 6500\n");
    const auto lines = engine.read_until("bestmove ", scaled_ms(10000));
    EXPECT_TRUE(arrived(lines, "bestmove ")) << percent;
    EXPECT_NE(lines.back(), "bestmove 0000") << percent;
    return ms_since(start);
  };
  const double slow_ms = timed("1000");
  const double quick_ms = timed("10");
  EXPECT_GE(slow_ms, 1000.0);
  EXPECT_LT(quick_ms, slow_ms / 2);
}

// Off by default and when turned off again, a seed set or not: the lines are
// those of a process that never heard of the options. On: each search counts at most the node
// budget of its setting, the weakest the fewest.
TEST(LimitStrength, OffChangesNothingAndOnBoundsTheNodes) {
  const std::string search = "position fen " + std::string(KIWIPETE) + "\ngo depth 7\n";
  const std::vector<std::string> plain = masked(split_lines(run_engine({}, "uci\n" + search).out));
  EXPECT_EQ(masked(split_lines(run_engine({},
                                          "uci\nsetoption name UCI_Elo value 1600\n"
                                          "setoption name UCI_LimitStrength value true\n"
                                          "setoption name UCI_LimitStrength value false\n"
                                          "setoption name UCI_Seed value 7\nucinewgame\n" +
                                              search)
                                   .out)),
            plain);

  static const std::regex nodes_field(" nodes ([0-9]+) ");
  int32_t last_budget = 0;
  for (int elo : {1350, 1400, 1550, 1700, 1800}) {
    const int32_t budget = strength_node_budget(elo);
    EXPECT_GT(budget, last_budget) << elo;
    last_budget = budget;
    const EngineRun run = run_engine(
        {}, "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " +
                std::to_string(elo) + "\nposition fen " + KIWIPETE + "\ngo depth 60\n");
    const std::vector<std::string> lines = split_lines(run.out);
    EXPECT_EQ(lines_starting(lines, "bestmove ").size(), 1u) << elo;
    const std::vector<std::string> scores = lines_starting(lines, "info score ");
    ASSERT_FALSE(scores.empty()) << elo;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(scores.back(), m, nodes_field)) << scores.back();
    // The first iteration always completes (Kiwipete's takes some 2400).
    if (scores.back().find(" depth 1 ") == std::string::npos) {
      EXPECT_LE(std::stoll(m[1]), budget) << elo;
    }
  }
  EXPECT_EQ(strength_node_budget(MIN_UCI_ELO - 100), strength_node_budget(MIN_UCI_ELO));
  EXPECT_EQ(strength_node_budget(MAX_UCI_ELO + 100), strength_node_budget(MAX_UCI_ELO));
}

namespace {

// What a fresh process prints and plays in `games` games against itself
// from the start position at the weakest setting, on a clock of a minute
// each, with `before` sent before the first "ucinewgame" and `after` after
// it.
struct LimitedGame {
  std::vector<std::string> lines;  // every line after "uciok", times and rates masked
  std::vector<std::string> moves;
};

LimitedGame play_limited(const std::string& before, const std::string& after = "", int games = 1) {
  constexpr int PLIES = 16;
  EngineProcess engine;
  engine.send("uci\nsetoption name UCI_LimitStrength value true\n" + before + "ucinewgame\n" +
              after);
  engine.read_until("uciok", scaled_ms(5000));
  LimitedGame game;
  for (int g = 0; g < games; ++g) {
    if (g > 0) engine.send("ucinewgame\n");
    std::string moves;
    for (int ply = 0; ply < PLIES; ++ply) {
      engine.send("position startpos" + (moves.empty() ? "" : " moves" + moves) +
                  "\ngo wtime 60000 btime 60000\n");
      const std::vector<std::string> lines = engine.read_until("bestmove ", scaled_ms(10000));
      const std::vector<std::string> scores = lines_starting(lines, "info score ");
      EXPECT_FALSE(scores.empty());
      EXPECT_TRUE(arrived(lines, "bestmove "));
      if (scores.empty() || lines.empty()) break;
      const std::string best = lines.back().substr(9, lines.back().find(' ', 9) - 9);
      // The answer is the first move of the last line shown, and one line
      // is shown at MultiPV 1, though more are searched.
      EXPECT_NE(scores.back().find(" pv " + best + " "), std::string::npos) << scores.back();
      for (const std::string& l : scores) EXPECT_EQ(l.find(" multipv "), std::string::npos) << l;
      const std::vector<std::string> shown = masked(lines);
      game.lines.insert(game.lines.end(), shown.begin(), shown.end());
      game.moves.push_back(best);
      moves += " " + best;
    }
  }
  engine.send("quit\n");
  EXPECT_EQ(engine.finish(), 0);
  return game;
}

}  // namespace

// A fixed seed plays the same game, line for line, in a fresh process,
// whether it is set before or after "ucinewgame", and again after the next
// "ucinewgame" in the same process; another seed, or the clock, plays
// another game.
TEST(LimitStrength, TheSeedFixesTheGameAndTheClockVariesIt) {
  const std::string seed_42 = "setoption name UCI_Seed value 42\n";
  const LimitedGame seeded = play_limited(seed_42);
  ASSERT_EQ(seeded.moves.size(), 16u);
  EXPECT_EQ(play_limited(seed_42).lines, seeded.lines);
  EXPECT_EQ(play_limited("", seed_42).lines, seeded.lines);
  const LimitedGame twice = play_limited(seed_42, "", 2);
  ASSERT_EQ(twice.lines.size(), 2 * seeded.lines.size());
  EXPECT_EQ(std::vector<std::string>(twice.lines.begin() + seeded.lines.size(), twice.lines.end()),
            seeded.lines);

  EXPECT_NE(play_limited("setoption name UCI_Seed value 43\n").moves, seeded.moves);
  // Chance alone would make two clock-seeded games of 16 plies alike far
  // less often than once in a million.
  EXPECT_NE(play_limited("").moves, play_limited("").moves);
}
