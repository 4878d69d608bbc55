// Whole-executable tests of the input thread beside the search thread, with
// one search thread and with eight: "isready" answered at once during a
// search, a flood of it answered in order with every line whole, "stop"
// answered at once, "quit" and the end of input during a search, Hash and
// Clear Hash during a search. The ThreadSanitizer build runs these.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/run_engine.h"
#include "support/timing.h"

namespace {

const char* const BUSY = "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1";
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Generous bounds for answers a GUI waits for (the sanitizer builds and a
// loaded machine are slow); the measured figures are in docs/.
constexpr double PROMPT_MS = 300;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool starts(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

class ThreadsInput : public ::testing::TestWithParam<int> {
 protected:
  // A session with the thread count of the test, idle and ready.
  void start(EngineProcess& engine) {
    engine.send("uci\nsetoption name Threads value " + std::to_string(GetParam()) + "\nisready\n");
    ASSERT_TRUE(engine.wait_for("readyok", scaled_ms(20000)));
  }
  void go_infinite(EngineProcess& engine, const char* fen = BUSY) {
    engine.send(std::string("position fen ") + fen + "\ngo infinite\n");
    pause_ms(200);
  }
};

TEST_P(ThreadsInput, IsreadyAndStopDuringASearchAreAnsweredAtOnce) {
  EngineProcess engine;
  start(engine);
  for (int round = 0; round < 3; ++round) {
    go_infinite(engine);
    for (int i = 0; i < 5; ++i) {
      const auto sent = std::chrono::steady_clock::now();
      engine.send("isready\n");
      const auto lines = engine.read_until("readyok", scaled_ms(20000));
      ASSERT_TRUE(arrived(lines, "readyok"));
      EXPECT_LT(ms_since(sent), scaled_ms(PROMPT_MS));
      EXPECT_TRUE(lines_starting(lines, "bestmove").empty());
      pause_ms(20);
    }
    const auto sent = std::chrono::steady_clock::now();
    engine.send("stop\n");
    ASSERT_TRUE(engine.wait_for("bestmove ", scaled_ms(20000)));
    EXPECT_LT(ms_since(sent), scaled_ms(PROMPT_MS));
  }
  EXPECT_EQ(engine.finish(), 0);
}

// 10,000 lines while the search writes its own: every one answered, none
// lost or cut, and every line of the output whole.
TEST_P(ThreadsInput, FloodOfIsreadyIsAnsweredInOrderWithLinesWhole) {
  constexpr int LINES = 10000, BATCH = 500;
  EngineProcess engine;
  start(engine);
  engine.send("setoption name MultiPV value 4\n");
  go_infinite(engine, KIWIPETE);
  std::vector<std::string> out;
  std::string batch;
  for (int i = 0; i < BATCH; ++i) batch += "isready\n";
  for (int sent = 0; sent < LINES; sent += BATCH) {
    engine.send(batch);
    // Read as they come, so that neither side's pipe fills up.
    for (int answered = 0; answered < BATCH;) {
      const auto lines = engine.read_until("readyok", scaled_ms(20000));
      ASSERT_TRUE(arrived(lines, "readyok"));
      ++answered;
      out.insert(out.end(), lines.begin(), lines.end());
    }
  }
  engine.send("stop\n");
  const auto rest = engine.read_until("bestmove ", scaled_ms(20000));
  out.insert(out.end(), rest.begin(), rest.end());
  int ready = 0, answers = 0;
  for (const std::string& line : out) {
    if (line == "readyok") ++ready;
    if (starts(line, "bestmove ")) ++answers;
    const bool whole = line == "readyok" ||
                       (starts(line, "info ") && line.find("readyok") == std::string::npos) ||
                       (starts(line, "bestmove ") && line.find("readyok") == std::string::npos);
    EXPECT_TRUE(whole) << line;
  }
  EXPECT_EQ(ready, LINES);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(engine.finish(), 0);
}

// "quit" ends the process at once, without an answer, unless a "stop" came
// first (it is answered, as lines are served in order); the end of input
// stops a search waiting for "stop" with its answer, and lets a timed one
// answer first. Exit status 0 each time.
TEST_P(ThreadsInput, QuitAndTheEndOfInputDuringASearch) {
  struct Case {
    const char* go;
    const char* last;  // sent before the input ends, or ""
    size_t answers;
  } cases[] = {
      {"go infinite", "quit\n", 0},
      {"go ponder wtime 1000 btime 1000", "quit\n", 0},
      {"go infinite", "", 1},
      {"go ponder", "", 1},
      {"go movetime 400", "", 1},
      {"go depth 30", "quit\n", 0},
      {"go infinite", "stop\nquit\n", 1},
      {"go depth 30", "stop\nquit\n", 1},
  };
  for (const Case& c : cases) {
    EngineProcess engine;
    start(engine);
    engine.send(std::string("position fen ") + BUSY + "\n" + c.go + "\n");
    pause_ms(200);
    engine.send(c.last);
    const auto sent = std::chrono::steady_clock::now();
    engine.close_input();
    const auto lines = engine.read_until("\n", scaled_ms(20000));  // no line matches: to the end
    EXPECT_LT(ms_since(sent), scaled_ms(1000)) << c.go << " " << c.last;
    EXPECT_EQ(lines_starting(lines, "bestmove ").size(), c.answers) << c.go << " " << c.last;
    EXPECT_EQ(engine.finish(), 0) << c.go << " " << c.last;
  }
}

// Hash and Clear Hash during a search: the search goes on with its table
// and answers; the new, empty table is in place before the next command
// that needs the engine idle, so that the next search prints what a fresh
// process with that table prints (the evaluation caches that Hash leaves
// change no line).
TEST_P(ThreadsInput, HashAndClearHashDuringASearchTakeEffectAtItsEnd) {
  const std::string compared = "position fen " + std::string(KIWIPETE) + "\ngo depth 8\n";
  EngineProcess fresh;
  start(fresh);
  fresh.send("setoption name Hash value 16\n" + compared);
  const auto expected = fresh.read_until("bestmove ", scaled_ms(60000));
  ASSERT_TRUE(arrived(expected, "bestmove "));
  EXPECT_EQ(fresh.finish(), 0);

  for (const char* during : {"setoption name Hash value 16\n",
                             "setoption name Hash value 16\nsetoption name Clear Hash\n"}) {
    EngineProcess engine;
    start(engine);
    engine.send("setoption name Hash value 16\n");
    go_infinite(engine);
    engine.send(during);
    engine.send("isready\n");
    const auto ready = engine.read_until("readyok", scaled_ms(20000));
    ASSERT_TRUE(arrived(ready, "readyok"));
    EXPECT_TRUE(lines_starting(ready, "bestmove").empty()) << during;
    engine.send("stop\n");
    ASSERT_TRUE(engine.wait_for("bestmove ", scaled_ms(20000)));
    engine.send(compared);
    const auto lines = engine.read_until("bestmove ", scaled_ms(60000));
    ASSERT_TRUE(arrived(lines, "bestmove "));
    // One thread searches alike every time; more threads answer legally
    // (their lines vary with the scheduler).
    if (GetParam() == 1) {
      auto masked = [](std::vector<std::string> v) {
        for (std::string& l : v) {
          const size_t t = l.find(" time ");
          if (t != std::string::npos) l = l.substr(0, t) + l.substr(l.find(' ', t + 6));
          const size_t n = l.find(" nps ");
          if (n != std::string::npos) l = l.substr(0, n) + l.substr(l.find(' ', n + 5));
        }
        return v;
      };
      EXPECT_EQ(masked(lines), masked(expected)) << during;
    }
    EXPECT_EQ(engine.finish(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadsInput, ::testing::Values(1, 8));

}  // namespace
