// Whole searches on positions with known answers: mates found with their
// exact scores, draws by the fifty-move rule and by repetition.
#include "search/search_fixture.h"

namespace {

struct Known {
  const char* fen;
  int depth;
  const char* score;  // the last root line's score part
  const char* best;   // the first move of the answer
  int plies;          // length of the printed line, -1 to skip the check
};

// Moves of the last root line.
std::vector<std::string> pv_of(const std::string& line) {
  std::vector<std::string> moves;
  std::istringstream in(line.substr(line.find(" pv ") + 4));
  for (std::string m; in >> m;) moves.push_back(m);
  return moves;
}

}  // namespace

TEST_F(SearchTest, MatesAreFoundWithTheirDistance) {
  const Known cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, "mate 1", "a1a8", 1},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 5, "mate 2", "d5f6", 3},
      {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 6, "mate 3", "f8c5", 5},
      {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 6, "mate 3", "b1g6", 5},
      {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 4, "mate -1", "a8b8", 2},
  };
  for (const Known& c : cases) {
    set_fen(c.fen);
    const auto out = search_to_depth(c.depth);
    const auto scores = lines_starting(out, "info score ");
    ASSERT_EQ(scores.size(), size_t(c.depth)) << c.fen;
    const std::string last = score_and_line(scores.back());
    EXPECT_EQ(last.substr(0, last.find(" depth")), c.score) << c.fen;
    const auto pv = pv_of(scores.back());
    ASSERT_FALSE(pv.empty()) << c.fen;
    EXPECT_EQ(pv[0], c.best) << c.fen;
    EXPECT_EQ(int(pv.size()), c.plies) << c.fen;
    // The answer: the best move, and the reply when the line has one.
    std::string answer = "bestmove " + pv[0] + " ";
    if (pv.size() > 1) answer += " ponder " + pv[1] + " ";
    EXPECT_EQ(out.back(), answer) << c.fen;
  }
}

TEST_F(SearchTest, FiftyMoveRuleScoresZeroEvenWhereMateIsOneMoveAway) {
  set_fen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 60");
  for (const auto& line : lines_starting(search_to_depth(5), "info score "))
    EXPECT_EQ(line.rfind("info score cp 0 depth ", 0), 0u) << line;
}

TEST_F(SearchTest, RepetitionScoresZeroAtTheRootMove) {
  // After Nf3 Nf6 Ng1, Ng8 would bring back the start position a third time.
  play({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"});
  engine().limits.searchmoves[0] = move("f6g8");
  auto scores = lines_starting(search_to_depth(4), "info score ");
  ASSERT_EQ(scores.size(), 4u);
  // Each iteration counts the root move only: the reply is a draw at entry.
  EXPECT_EQ(score_and_line(scores.back()), "cp 0 depth 4 pv f6g8  ");
  EXPECT_NE(scores.back().find(" nodes 4 "), std::string::npos) << scores.back();
}

TEST_F(SearchTest, PositionsWithoutLegalMovesAnswerNullMove) {
  for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
    set_fen(fen);
    EXPECT_EQ(search_to_depth(3), std::vector<std::string>{"bestmove 0000"}) << fen;
  }
}

TEST_F(SearchTest, FirstIterationSearchesTheFirstGeneratedMoveLast) {
  const auto out = search_to_depth(2);
  const auto current = lines_starting(out, "info currmovenumber ");
  ASSERT_EQ(current.size(), 40u);
  EXPECT_EQ(current[0], "info currmovenumber 1 currmove a2a4 ");
  EXPECT_EQ(current[19], "info currmovenumber 20 currmove a2a3 ");
  // The second iteration starts with the first iteration's best move.
  const std::string first_best = pv_of(lines_starting(out, "info score ")[0])[0];
  EXPECT_EQ(current[20], "info currmovenumber 1 currmove " + first_best + " ");
  // Root moves count one node each: depth 1 searches nothing below them.
  EXPECT_EQ(lines_starting(out, "info score ")[0].find(" nodes 20 ") != std::string::npos, true);
}

TEST_F(SearchTest, CountersHoldTheLastSearchUntilTheNext) {
  set_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  search_to_depth(5);
  const SearchStats first = stats();
  EXPECT_GT(first.node_count, 0u);
  EXPECT_GT(first.eval_calls, 0u);
  EXPECT_GE(first.node_count, first.quiescence_nodes);
  // A second search starts from zero and, with the table now full of the
  // first one's results, needs fewer nodes.
  search_to_depth(5);
  EXPECT_LT(stats().node_count, first.node_count);
}
