// Whole-executable tests of "go": the lines a search prints, each limit, and
// the commands that act while a search runs. Times are masked, never
// asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_engine.h"
#include "support/timing.h"

namespace {

// Runs the engine on scripted UCI commands and judges the text it prints. A test sends its
// commands either in one piece through session or spaced out by pauses through timed_session. Both
// end in after_handshake, which checks for a clean exit, drops everything up to "uciok" and masks
// times and rates, so that the remaining lines can be compared exactly. The tests then pick lines
// by prefix and read depths and node counts out of them, relying on the order in which the engine
// printed them.
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::ostringstream text;
  (text << ... << parts);
  return text.str();
}

// Output lines after the handshake's "uciok", with times and rates masked.
std::vector<std::string> after_handshake(const EngineRun& run) {
  // These are EXPECTs because gtest's ASSERT macros need a void function, so a failed run is
  // recorded and the output is still processed.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = split_lines(run.out);
  auto ok = std::find(lines.begin(), lines.end(), "uciok");
  EXPECT_NE(ok, lines.end());
  // A missing "uciok" gives an empty range here; without that case, ok + 1 would step past the
  // end.
  std::vector<std::string> rest(ok == lines.end() ? lines.end() : ok + 1, lines.end());
  // The field is matched with a space on both sides and put back with both, so " time 12 pv"
  // becomes " time T pv" and the spacing the tests compare is kept.
  static const std::regex time_field(" time [0-9]+ ");
  static const std::regex nps_field(" nps [0-9]+ ");
  for (auto& l : rest) {
    l = std::regex_replace(l, time_field, " time T ");
    l = std::regex_replace(l, nps_field, " nps N ");
  }
  return rest;
}

// A session whose search has started and finished an iteration: the steps
// after it wait for the engine's answers, not for pauses, so that a starved
// machine sees what a quiet one sees.
void searching(EngineProcess& engine, const std::string& go) {
  engine.send("uci\n" + go);
  ASSERT_TRUE(engine.wait_for("info score ", scaled_ms(20000)));
}

// Sends `before` and "isready": "readyok" comes, and no search answered
// before it.
void ready_without_an_answer(EngineProcess& engine, const std::string& before = "") {
  engine.send(before + "isready\n");
  const auto lines = engine.read_until("readyok", scaled_ms(20000));
  ASSERT_TRUE(arrived(lines, "readyok")) << before;
  EXPECT_TRUE(lines_starting(lines, "bestmove").empty()) << before;
}

// Sends `command` and waits for the search's answer: its line.
std::string answer_to(EngineProcess& engine, const std::string& command) {
  engine.send(command);
  const auto lines = engine.read_until("bestmove ", scaled_ms(20000));
  EXPECT_TRUE(arrived(lines, "bestmove ")) << command;
  return lines.empty() ? "" : lines.back();
}

std::vector<std::string> session(const std::string& commands) {
  // The input ends right after the last command, so a search that is waiting for its release gets
  // the end of input instead of a "stop".
  return after_handshake(run_engine({}, "uci\n" + commands));
}

// Commands with pauses: each step is text to send, or a number of seconds
// to wait written as "@0.4" (for a Release build: the pause is scaled). A
// write after the engine has gone (after "quit") fails in the shell, not in
// the engine: its complaint is not the engine's standard error.
std::vector<std::string> timed_session(const std::vector<std::string>& steps) {
  std::string feeder = "printf 'uci\\n'";
  for (const std::string& s : steps) {
    if (s[0] == '@')
      feeder += "; sleep " + std::to_string(std::stod(s.substr(1)) * SLOWDOWN);
    else
      feeder += "; printf '" + s + "\\n' 2>/dev/null";
  }
  return after_handshake(run_engine_fed_by(feeder));
}

std::vector<std::string> without(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) != 0) kept.push_back(l);
  return kept;
}

// Gives the first match, or -1 if there is none. Callers check for -1 before comparing two
// positions, since it would count as earlier than any line.
int index_of(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return int(i);
  return -1;
}

// The number needs a space on both sides: "info score cp 12 depth 4 nodes 900 " gives 4. A line
// without the field gives -1, which equals no real depth.
int depth_of(const std::string& score_line) {
  std::smatch m;
  static const std::regex depth(" depth ([0-9]+) ");
  return std::regex_search(score_line, m, depth) ? std::stoi(m[1]) : -1;
}

// The -1 for a missing field also fails the multiple-of-524288 check, because -1 % 524288 is -1 in
// C++.
long nodes_of(const std::string& line) {
  std::smatch m;
  static const std::regex nodes(" nodes ([0-9]+) ");
  return std::regex_search(line, m, nodes) ? std::stol(m[1]) : -1;
}

// Ra8 mates at once, as the king is shut in by its own pawns. Like the two below, the text is a
// whole command with its newline, so a "go" line can be appended directly.
const char* const MATE_IN_ONE = "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n";
// White mates by Nf6+ gxf6, which is forced, and then Bxf7.
const char* const MATE_IN_TWO =
    "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1\n";
const char* const MIDDLEGAME =
    "position fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8\n";

}  // namespace

TEST(GoCommand, LinesOfAFixedDepthSearch) {
  const auto out = session("position startpos\ngo depth 2\n");
  // Iteration 1: the twenty root moves in generated order, except that the
  // first generated move (primed with no score) comes last.
  const std::vector<std::string> first = {
      "info currmovenumber 1 currmove a2a4 ",  "info currmovenumber 2 currmove b2b3 ",
      "info currmovenumber 3 currmove b2b4 ",  "info currmovenumber 4 currmove c2c3 ",
      "info currmovenumber 5 currmove c2c4 ",  "info currmovenumber 6 currmove d2d3 ",
      "info currmovenumber 7 currmove d2d4 ",  "info currmovenumber 8 currmove e2e3 ",
      "info currmovenumber 9 currmove e2e4 ",  "info currmovenumber 10 currmove f2f3 ",
      "info currmovenumber 11 currmove f2f4 ", "info currmovenumber 12 currmove g2g3 ",
      "info currmovenumber 13 currmove g2g4 ", "info currmovenumber 14 currmove h2h3 ",
      "info currmovenumber 15 currmove h2h4 ", "info currmovenumber 16 currmove b1a3 ",
      "info currmovenumber 17 currmove b1c3 ", "info currmovenumber 18 currmove g1f3 ",
      "info currmovenumber 19 currmove g1h3 ", "info currmovenumber 20 currmove a2a3 ",
  };
  // Twenty root moves and one score line for depth 1, the same again for depth 2, then the
  // bestmove: 43 lines. It must be an ASSERT, as the fixed indexes below reach out[42].
  ASSERT_EQ(out.size(), 20u + 1 + 20 + 1 + 1);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 20), first);
  EXPECT_TRUE(
      std::regex_match(out[20], std::regex("info score cp -?[0-9]+ depth 1 nodes 20 time T pv "
                                           "[a-h][1-8][a-h][1-8]  ")))
      << out[20];
  // Takes the four characters after " pv ", which is a whole move here because no promotion is
  // possible from the start position.
  const std::string best = out[20].substr(out[20].find(" pv ") + 4, 4);
  // The second iteration has to begin with the move that won the first.
  EXPECT_EQ(out[21], "info currmovenumber 1 currmove " + best + " ");
  EXPECT_TRUE(std::regex_match(
      out[41], std::regex("info score cp -?[0-9]+ depth 2 nodes [0-9]+ time T pv " + best +
                          "  [a-h][1-8][a-h][1-8]  ")))
      << out[41];
  // The last score line ends in a four-letter move and two spaces, so the ponder move starts six
  // characters before the end.
  EXPECT_EQ(out[42],
            "bestmove " + best + "  ponder " + out[41].substr(out[41].size() - 6, 4) + " ");
}

TEST(GoCommand, MateScoresAndTheAnswerWithoutPonderMove) {
  // The mate is already seen at depth 1, yet all three iterations run and each prints its line.
  auto lines = lines_starting(session(std::string(MATE_IN_ONE) + "go depth 3\n"), "info score");
  ASSERT_EQ(lines.size(), 3u);
  for (int d = 1; d <= 3; ++d)
    EXPECT_TRUE(std::regex_match(lines[d - 1], std::regex(cat("info score mate 1 depth ", d,
                                                              " nodes [0-9]+ time T pv a1a8  "))))
        << lines[d - 1];
  auto out = session(std::string(MATE_IN_ONE) + "go depth 3\n");
  // The line ends with the mating move, so there is no reply to ponder on and the word "ponder" is
  // left out.
  EXPECT_EQ(out.back(), "bestmove a1a8 ");
  // Being mated: a negative mate number, the line to the mate.
  out = session("position fen k7/8/1K6/8/8/8/8/7R b - - 0 1\ngo depth 3\n");
  EXPECT_TRUE(std::regex_match(
      lines_starting(out, "info score").back(),
      std::regex("info score mate -1 depth 3 nodes [0-9]+ time T pv a8b8  h1h8  ")));
  // From a8 the king can go to b8 only, and Rh8 then mates. The score counts moves and not plies,
  // hence -1 for a line of two plies.
  EXPECT_EQ(out.back(), "bestmove a8b8  ponder h1h8 ");
}

TEST(GoCommand, MultiPvLines) {
  auto out = session("setoption name MultiPV value 3\nposition startpos\ngo depth 2\n");
  auto scores = lines_starting(out, "info score");
  ASSERT_EQ(scores.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(std::regex_match(
        scores[i], std::regex(cat("info score cp -?[0-9]+ depth ", i / 3 + 1,
                                  " nodes [0-9]+ time T multipv ", i % 3 + 1, " pv .*"))))
        << scores[i];
  }
  // Best first: scores do not rise from line to line.
  auto cp = [](const std::string& l) { return std::stoi(l.substr(14)); };
  EXPECT_GE(cp(scores[3]), cp(scores[4]));
  EXPECT_GE(cp(scores[4]), cp(scores[5]));
  // More lines asked for than there are root moves (searchmoves counted):
  // one line per move and iteration, each move once, no empty lines.
  struct Case {
    const char* commands;
    // Root moves that remain after searchmoves, each count below the four lines asked for: one for
    // the king on a8 facing Kb6, three for a lone king in the corner, two for the listed moves.
    size_t moves;
  };
  const Case cases[] = {
      {"position fen k7/8/1K6/8/8/8/8/7R b - - 0 1\ngo depth 3\n", 1},
      {"position fen K7/8/8/8/8/8/8/7k w - - 0 1\ngo depth 3\n", 3},
      {"position startpos\ngo depth 3 searchmoves e2e4 d2d4\n", 2},
  };
  for (const Case& c : cases) {
    out = session(std::string("setoption name MultiPV value 4\n") + c.commands);
    scores = lines_starting(out, "info score");
    ASSERT_EQ(scores.size(), 3 * c.moves) << c.commands;
    for (int depth = 1; depth <= 3; ++depth) {
      std::vector<std::string> firsts;
      for (size_t k = 0; k < c.moves; ++k) {
        // Lines are grouped by depth: with three moves, depth 2 and k = 1 give index 4.
        const std::string& line = scores[(depth - 1) * c.moves + k];
        EXPECT_EQ(depth_of(line), depth) << line;
        EXPECT_NE(line.find(cat(" multipv ", k + 1, " pv ")), std::string::npos) << line;
        firsts.push_back(line.substr(line.find(" pv ") + 4, 4));
      }
      std::sort(firsts.begin(), firsts.end());
      // unique drops only neighbouring duplicates, so the moves are sorted first; it returns the
      // end when every move is different.
      EXPECT_EQ(std::unique(firsts.begin(), firsts.end()), firsts.end()) << c.commands;
    }
  }
}

TEST(GoCommand, SmallNodeLimitStillAnswersAndNoLegalMove) {
  // The node limit never ends the first iteration: a GUI always gets a move.
  const auto out = session("position startpos\ngo nodes 1\n");
  ASSERT_EQ(lines_starting(out, "info score").size(), 1u);
  EXPECT_EQ(depth_of(lines_starting(out, "info score")[0]), 1);
  EXPECT_EQ(lines_starting(out, "bestmove ").size(), 1u);
  // Black is already mated on the back rank. The null move is then the whole output, without any
  // info line.
  EXPECT_EQ(session("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo wtime 1000 btime 1000\n"),
            std::vector<std::string>{"bestmove 0000"});
}

TEST(GoCommand, DepthLimit) {
  auto out = session(std::string(MIDDLEGAME) + "go depth 4\nisready\n");
  auto scores = lines_starting(out, "info score");
  ASSERT_EQ(scores.size(), 4u);
  EXPECT_EQ(depth_of(scores.back()), 4);
  ASSERT_GE(out.size(), 3u);
  // The "isready" follows directly behind "go", and its reply must still come after the bestmove.
  EXPECT_EQ(out[out.size() - 2].rfind("bestmove ", 0), 0u);
  EXPECT_EQ(out.back(), "readyok");
}

TEST(GoCommand, NodeLimit) {
  auto out = session(std::string(MIDDLEGAME) + "go nodes 300000\n");
  auto scores = lines_starting(out, "info score");
  ASSERT_FALSE(scores.empty());
  // A depth well below 30 shows that the node limit ended the search.
  EXPECT_LT(depth_of(scores.back()), 30);
  for (const auto& s : scores) EXPECT_LE(nodes_of(s), 300000) << s;
  EXPECT_EQ(out.back().rfind("bestmove ", 0), 0u);
  // The progress line, once per 524288 nodes, never appears.
  EXPECT_TRUE(lines_starting(out, "info depth").empty());
}

TEST(GoCommand, MovetimeLimit) {
  auto out = session(std::string(MIDDLEGAME) + "go movetime 300\n");
  auto scores = lines_starting(out, "info score");
  ASSERT_FALSE(scores.empty());
  // With times masked, the depth reached is the sign that the time limit took effect.
  EXPECT_LT(depth_of(scores.back()), 40);
  EXPECT_EQ(out.back().rfind("bestmove ", 0), 0u);
}

TEST(GoCommand, MateLimitStopsAtTheFirstShortEnoughMate) {
  auto scores = lines_starting(session(std::string(MATE_IN_TWO) + "go mate 2\n"), "info score");
  ASSERT_FALSE(scores.empty());
  EXPECT_EQ(scores.back().rfind("info score mate 2 ", 0), 0u) << scores.back();
  // The iteration before the last did not yet see it.
  for (size_t i = 0; i + 1 < scores.size(); ++i)
    EXPECT_EQ(scores[i].rfind("info score mate 2 ", 0), std::string::npos) << scores[i];
  // A mate in 2 does not satisfy "mate 1": the search goes on to its depth.
  scores = lines_starting(session(std::string(MATE_IN_TWO) + "go mate 1 depth 6\n"), "info score");
  // Reaching depth 6 proves that the longer mate did not end the search early.
  EXPECT_EQ(depth_of(scores.back()), 6);
}

TEST(GoCommand, SearchmovesRestrictsTheRoot) {
  auto out = session("position startpos\ngo searchmoves h2h3 a2a3 depth 3\n");
  auto current = lines_starting(out, "info currmovenumber");
  // Two root moves in each of three iterations. Their order may change between iterations, so
  // either move is accepted at either number.
  ASSERT_EQ(current.size(), 6u);
  for (const auto& l : current)
    EXPECT_TRUE(l == "info currmovenumber 1 currmove h2h3 " ||
                l == "info currmovenumber 1 currmove a2a3 " ||
                l == "info currmovenumber 2 currmove h2h3 " ||
                l == "info currmovenumber 2 currmove a2a3 ")
        << l;
  EXPECT_TRUE(std::regex_match(out.back(), std::regex("bestmove (h2h3|a2a3)  ponder .*")))
      << out.back();
  // Texts that are no legal move are left out; a list without any legal move
  // leaves the root whole. The word after the list is read as a keyword.
  current = lines_starting(session("position startpos\ngo searchmoves e2e5 g1f3 e7e5 depth 1\n"),
                           "info currmovenumber");
  // White has no legal e2e5 or e7e5 at the start, so g1f3 is left as the single root move.
  EXPECT_EQ(current, std::vector<std::string>{"info currmovenumber 1 currmove g1f3 "});
  current = lines_starting(session("position startpos\ngo searchmoves e2e5 depth 1\n"),
                           "info currmovenumber");
  EXPECT_EQ(current.size(), 20u);
}

TEST(GoCommand, StatisticsInDebugMode) {
  auto out = session("debug on\nposition startpos\ngo depth 3\n");
  const int best = index_of(out, "bestmove ");
  ASSERT_GE(best, 0);
  const std::vector<std::string> prefixes = {
      "info string Transposition Table: [Hits ",  "info string Evaluation:          [Calls ",
      "info string Pawn evaluation:     [Calls ", "info string Null move:           [Tries ",
      "info string Reductions:          [LMR ",   "info string Quiescence Nodes: ",
      "info string Cutoff rate:          [",
  };
  // The statistics follow the bestmove and nothing comes after them. The size is asserted first
  // because the loop indexes past the bestmove line.
  ASSERT_EQ(out.size(), size_t(best) + 1 + prefixes.size());
  for (size_t i = 0; i < prefixes.size(); ++i)
    EXPECT_EQ(out[best + 1 + i].rfind(prefixes[i], 0), 0u) << out[best + 1 + i];
}

TEST(GoCommand, InfiniteRunsUntilStopAndAnswersIsreadyMeanwhile) {
  EngineProcess engine;
  searching(engine, "position startpos\ngo infinite\n");
  ready_without_an_answer(engine);
  answer_to(engine, "stop\n");
  ready_without_an_answer(engine);
  EXPECT_EQ(engine.finish(), 0);
}

TEST(GoCommand, ProgressLinesAtMultiplesOf524288Nodes) {
  auto out = session(std::string(MIDDLEGAME) + "go nodes 2000000\n");
  const auto progress = lines_starting(out, "info depth ");
  // A limit of 2000000 nodes leaves room for three multiples, 524288, 1048576 and 1572864, of
  // which one is enough here.
  ASSERT_FALSE(progress.empty());
  const std::regex format("info depth [0-9]+ time T nodes [0-9]+ nps N hashfull [0-9]+");
  for (const auto& line : progress) {
    EXPECT_TRUE(std::regex_match(line, format)) << line;
    EXPECT_EQ(nodes_of(line) % 524288, 0) << line;
  }
}

TEST(GoCommand, PositionAndGoAreIgnoredWhileSearching) {
  EngineProcess engine;
  searching(engine, "position startpos\ngo infinite\n");
  // Read while the search runs ("readyok" comes after them), and ignored.
  ready_without_an_answer(engine, "position fen 7k/8/8/8/8/8/8/K6Q w - - 0 1\ngo depth 1\n");
  const std::string answers[] = {answer_to(engine, "stop\n"), answer_to(engine, "go depth 1\n")};
  // Both searches were of the start position.
  const std::regex start_move("bestmove ([a-h]2[a-h][34]|[bg]1[a-h]3) ( ponder .*)?");
  EXPECT_TRUE(std::regex_match(answers[0], start_move)) << answers[0];
  EXPECT_TRUE(std::regex_match(answers[1], start_move)) << answers[1];
  EXPECT_EQ(engine.finish(), 0);
}

TEST(GoCommand, QuitEndsTheProcessDuringASearch) {
  // The "isready" sent 1.5 seconds later finds no process to answer it, and the exit code must
  // still be 0.
  auto out = timed_session({"position startpos", "go infinite", "@0.5", "quit", "@1.5", "isready"});
  EXPECT_TRUE(lines_starting(out, "bestmove").empty());
  EXPECT_TRUE(lines_starting(out, "readyok").empty());
}

TEST(GoCommand, InfiniteAnswerWaitsForStopAfterTheLimitIsReached) {
  // The depth is reached at once, yet the answer waits for "stop".
  auto out = timed_session(
      {"position startpos", "go infinite depth 2", "@0.4", "isready", "@0.2", "stop"});
  const int ready = index_of(out, "readyok");
  const int best = index_of(out, "bestmove ");
  ASSERT_GE(ready, 0);
  // The "readyok" comes while the finished search is still holding its answer back.
  EXPECT_GT(best, ready);
  EXPECT_EQ(depth_of(lines_starting(out, "info score").back()), 2);
}

TEST(GoCommand, PonderhitTurnsThePonderSearchIntoATimedOne) {
  // About 2000 / 65 = 30 ms of thinking from the ponderhit; a search that
  // ignored it would ponder on and never answer by itself. "stop" ends a
  // ponder search at once. Either way one answer, and the engine idle after.
  for (const char* ending : {"ponderhit\n", "stop\n"}) {
    EngineProcess engine;
    searching(engine, "position startpos moves e2e4\ngo ponder wtime 2000 btime 2000\n");
    answer_to(engine, ending);
    ready_without_an_answer(engine);
    EXPECT_EQ(engine.finish(), 0);
  }
}

TEST(GoCommand, EndOfInputAnswersAWaitingSearch) {
  // Here the end of input meets a search still running; in the second session the search may have
  // reached its depth and be waiting.
  auto out = timed_session({"position startpos", "go infinite", "@0.3"});
  EXPECT_EQ(lines_starting(out, "bestmove").size(), 1u);
  out = timed_session({"position startpos", "go infinite depth 1"});
  EXPECT_EQ(lines_starting(out, "bestmove").size(), 1u);
}

TEST(GoCommand, SearchesFollowEachOther) {
  auto out = session(
      "position startpos\ngo depth 2\nposition startpos moves e2e4\ngo depth 2\n"
      "position startpos moves e2e4 e7e5\ngo depth 2\n");
  EXPECT_EQ(lines_starting(out, "bestmove").size(), 3u);
  // With the info lines taken out only the three answers may remain, so no search leaves an error
  // or any other text behind.
  EXPECT_EQ(without(out, "info").size(), 3u);
}
