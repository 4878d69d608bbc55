// The node searches called directly at ply 1 (and deeper): draws, mates,
// the quiescence rules, the null-move and internal-deepening conditions.
#include "search/search_fixture.h"

namespace {

constexpr const char* BLACK_MATED = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
constexpr const char* BLACK_STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";

}  // namespace

class NodeSearchTest : public SearchTest {
 protected:
  // All plies' lists empty at the start of the move stack, so that a node
  // may be entered at any ply.
  void prepare_any_ply() {
    prepare_node_search();
    SearchState& s = engine().search;
    for (PlyState& ps : s.ply_states) init_move_list(ps.moves, s.move_stack, pos());
  }
};

TEST_F(NodeSearchTest, MateAndStalemateWhateverTheWindow) {
  for (const int32_t beta : {-32000, -100, 0, 1, 500, 32000}) {
    set_fen(BLACK_MATED);
    prepare_any_ply();
    EXPECT_EQ(search_scout(beta, 5, 2, engine()), 5 - 32767) << beta;
    set_fen(BLACK_STALEMATED);
    prepare_any_ply();
    EXPECT_EQ(search_scout(beta, 5, 2, engine()), 0) << beta;
  }
  set_fen(BLACK_MATED);
  prepare_node_search();
  EXPECT_EQ(search_pv(-32767, 32767, 1, 3, engine()), -32766);
  EXPECT_EQ(engine().search.ply_states[1].pv[1], Move(0));
  set_fen(BLACK_STALEMATED);
  prepare_node_search();
  EXPECT_EQ(search_pv(-32767, 32767, 1, 3, engine()), 0);
}

TEST_F(NodeSearchTest, FiftyMoveRuleComesBeforeTheMateTest) {
  set_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80");
  prepare_node_search();
  EXPECT_EQ(search_pv(-32767, 32767, 1, 3, engine()), 0);
  EXPECT_EQ(search_scout(1, 1, 3, engine()), 0);
  EXPECT_EQ(stats().node_count, 0u);
  // 99 is not yet a draw.
  set_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 99 80");
  prepare_node_search();
  EXPECT_EQ(search_pv(-32767, 32767, 1, 3, engine()), -32766);
}

TEST_F(NodeSearchTest, RepetitionNeedsTwoEarlierOccurrences) {
  const std::vector<std::string> there_and_back = {"g1f3", "g8f6", "f3g1", "f6g8"};
  // Once before: searched normally.
  play(there_and_back);
  prepare_node_search();
  search_pv(-32767, 32767, 1, 2, engine());
  EXPECT_GT(stats().node_count, 0u);
  // Twice before: a draw at entry, nothing searched.
  play(there_and_back);
  prepare_node_search();
  EXPECT_EQ(search_pv(-32767, 32767, 1, 2, engine()), 0);
  EXPECT_EQ(search_scout(-500, 1, 2, engine()), 0);
  EXPECT_EQ(stats().node_count, 0u);
  // A pawn move first: the occurrences still fall inside the clock's reach.
  set_start_position(pos());
  play({"e2e4", "e7e5"});
  play(there_and_back);
  play(there_and_back);
  prepare_node_search();
  EXPECT_EQ(search_scout(300, 1, 2, engine()), 0);
}

TEST_F(NodeSearchTest, QuiescenceWithoutCapturesStandsPat) {
  set_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  prepare_node_search();
  const int32_t e = evaluate(pos(), -32767, 32767, stats(), engine().caches);
  for (const auto& [alpha, beta] : {std::pair{-32767, 32767}, {e + 10, e + 20}, {e - 20, e - 10}}) {
    prepare_node_search();
    const int32_t expected = e >= beta ? beta : std::max(alpha, e);
    EXPECT_EQ(quiesce(alpha, beta, 1, NO_STATIC_SCORE, engine()), expected) << alpha << " " << beta;
    EXPECT_EQ(stats().node_count, 0u);
    EXPECT_EQ(engine().search.ply_states[1].pv[1], Move(0));
  }
  // A given static score is used as it is: no evaluation, no table probe result.
  prepare_node_search();
  EXPECT_EQ(quiesce(-32767, 32767, 1, 1234, engine()), 1234);
  EXPECT_EQ(stats().eval_calls, 0u);
}

TEST_F(NodeSearchTest, QuiescenceSkipsLosingExchangesOfLowerPieces) {
  // Knight takes a pawn that a pawn defends: counted, not made.
  set_fen("4k3/p7/3p4/4p3/8/5N2/P7/4K3 w - - 0 1");
  prepare_node_search();
  const int32_t e = evaluate(pos(), -32767, 32767, stats(), engine().caches);
  prepare_node_search();
  EXPECT_EQ(quiesce(-32767, 32767, 1, NO_STATIC_SCORE, engine()), e);
  EXPECT_EQ(stats().node_count, 1u);
  EXPECT_EQ(stats().quiescence_nodes, 1u);
  // The same pawn undefended is won.
  set_fen("4k3/p7/8/4p3/8/5N2/P7/4K3 w - - 0 1");
  prepare_node_search();
  const int32_t before = evaluate(pos(), -32767, 32767, stats(), engine().caches);
  prepare_node_search();
  EXPECT_GT(quiesce(-32767, 32767, 1, NO_STATIC_SCORE, engine()), before + 50);
  // A pawn takes a defended knight: never skipped.
  set_fen("4k3/8/4p3/3n4/4P3/8/8/4K3 w - - 0 1");
  prepare_node_search();
  const int32_t stand = evaluate(pos(), -32767, 32767, stats(), engine().caches);
  prepare_node_search();
  EXPECT_GT(quiesce(-32767, 32767, 1, NO_STATIC_SCORE, engine()), stand + 100);
}

TEST_F(NodeSearchTest, QuiescenceInCheck) {
  // Mated: ply - 32767.
  set_fen(BLACK_MATED);
  prepare_any_ply();
  EXPECT_EQ(quiesce(-100, 100, 7, NO_STATIC_SCORE, engine()), 7 - 32767);
  // The one evasion (Nd1) puts the knight where the rook takes it: it is
  // skipped, alpha comes back and is stored as an upper bound at depth 1.
  set_fen("7k/8/8/8/8/4N3/PP6/K3r3 w - - 0 1");
  prepare_node_search();
  EXPECT_EQ(quiesce(-200, 200, 1, NO_STATIC_SCORE, engine()), -200);
  EXPECT_EQ(stats().quiescence_nodes, 1u);
  int32_t score = -200;
  Move m = 1;
  EXPECT_EQ(tt_probe(engine().table, pos().hash_key, score, 200, 1, 1, m), TT_FAIL_LOW);
  EXPECT_EQ(m, Move(0));
}

TEST_F(NodeSearchTest, NullMoveNeedsMoreThan900OfMaterialOnEachSide) {
  struct Case {
    const char* fen;
    bool tried;
  };
  const Case cases[] = {
      {"r3k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1", true},  // 920 each
      {"r3k3/pppp4/8/8/8/8/PPP5/R3K3 w - - 0 1", false},  // white 820
      {"r3k3/ppp5/8/8/8/8/PPPP4/R3K3 w - - 0 1", false},  // black 820
  };
  for (const Case& c : cases) {
    set_fen(c.fen);
    prepare_node_search();
    search_scout(1, 1, 4, engine());
    EXPECT_EQ(stats().null_tries > 0, c.tried) << c.fen;
  }
}

TEST_F(NodeSearchTest, InternalDeepeningOnlyWithoutTableMoveAndAboveDepthTwo) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  set_fen(fen);
  prepare_node_search();
  search_pv(-32767, 32767, 1, 2, engine());
  EXPECT_EQ(stats().iid_calls, 0u);
  // The depth-2 result left a table move: depth 3 does not deepen first.
  prepare_node_search();
  search_pv(-32767, 32767, 1, 3, engine());
  EXPECT_EQ(stats().iid_calls, 0u);
  EXPECT_GE(stats().tt_moves, 1u);
  // With an empty table it does.
  ASSERT_EQ(tt_allocate(engine().table, 8), 1);
  prepare_node_search();
  search_pv(-32767, 32767, 1, 3, engine());
  EXPECT_GE(stats().iid_calls, 1u);
}

TEST_F(NodeSearchTest, PrincipalVariationRowIsALegalLine) {
  // Every move of the ply-1 row is legal where it is played.
  set_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  for (int depth = 1; depth <= 6; ++depth) {
    prepare_node_search();
    search_pv(-32767, 32767, 1, depth, engine());
    const Move* row = engine().search.ply_states[1].pv;
    int made = 0;
    for (int k = 1; k < MAX_PLY && row[k] != 0; ++k) {
      ScoredMove moves[256];
      MoveList list;
      init_move_list(list, moves, pos());
      generate_moves(list);
      bool legal = false;
      for (const ScoredMove* p = list.begin; p < list.end; ++p) legal |= p->move == row[k];
      ASSERT_TRUE(legal) << "depth " << depth << " ply " << k;
      make_move(pos(), row[k]);
      ++made;
    }
    EXPECT_GE(made, 1) << depth;
    while (made-- > 0) take_back(pos());
  }
}

TEST_F(NodeSearchTest, QuiescenceStopsAtTheLastPlyRecord) {
  // At ply 63 the static score comes back: no ply 64 is ever touched.
  set_fen("4k3/p7/8/4p3/8/5N2/P7/4K3 w - - 0 1");
  prepare_any_ply();
  const int32_t e = evaluate(pos(), -32767, 32767, stats(), engine().caches);
  EXPECT_EQ(quiesce(-32767, 32767, 63, NO_STATIC_SCORE, engine()), e);
  EXPECT_EQ(stats().node_count, 0u);
  EXPECT_EQ(quiesce(-32767, 32767, 62, NO_STATIC_SCORE, engine()) > e, true);
}
