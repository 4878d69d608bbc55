// Move ordering: the picker, both scorers and the killer slots.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "search/node_setup.h"
#include "search/search_fixture.h"

namespace {

// A list over a local array with the given scores; moves are 100, 101, ...
struct ScoredList {
  ScoredMove entries[64];
  MoveList list{};

  explicit ScoredList(const std::vector<int32_t>& scores, int sort_limit) {
    for (size_t i = 0; i < scores.size(); ++i) entries[i] = {Move(100 + i), scores[i]};
    list.begin = list.cursor = entries;
    list.end = entries + scores.size();
    list.count = int32_t(scores.size());
    list.sort_limit = sort_limit;
  }

  std::vector<Move> pick_all() {
    std::vector<Move> picked;
    for (Move m = pick_next_move(list); m != 0; m = pick_next_move(list)) picked.push_back(m);
    return picked;
  }
};

}  // namespace

TEST(PickNextMove, EmptyListsAndListsWithoutScores) {
  EXPECT_TRUE(ScoredList({}, 0).pick_all().empty());
  EXPECT_TRUE(ScoredList({NO_SCORE, NO_SCORE, NO_SCORE}, 3).pick_all().empty());
  // In list order too, NO_SCORE entries are never handed out.
  EXPECT_EQ(ScoredList({NO_SCORE, 5, NO_SCORE, 7}, 0).pick_all(), (std::vector<Move>{103, 101}));
}

TEST(PickNextMove, SelectsBestFirstAndPrefersTheNearerOfEqualScores) {
  ScoredList l({3, 9, 1, 9, 5}, 5);
  EXPECT_EQ(l.pick_all(), (std::vector<Move>{101, 103, 104, 100, 102}));
  EXPECT_EQ(l.list.picked, 5);
}

TEST(PickNextMove, SelectionStopsAfterSortLimitPlusOnePicks) {
  // 30 moves, 6 of them good: sort_limit 6 + 24 / 8 = 9, so ten picks select
  // by score and the other twenty follow in the order the list then has.
  std::vector<int32_t> scores(30);
  for (int i = 0; i < 30; ++i) scores[i] = i;  // best last
  ScoredList l(scores, 9);
  const std::vector<Move> picked = l.pick_all();
  ASSERT_EQ(picked.size(), 30u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(picked[i], Move(100 + 29 - i)) << i;
  // Each selection swapped the best entry with the one under the cursor:
  // entries 0..9 went to the places of 29..20, so list order now reads
  // 10..19, then the displaced 9..0.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(picked[10 + i], Move(110 + i)) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(picked[20 + i], Move(109 - i)) << i;
}

class OrderingTest : public SearchTest {
 protected:
  PlyState& ply1() { return engine().search.ply_states[1]; }

  // The ply-1 list of the position, generated and scored; text -> score.
  std::map<std::string, int32_t> scored(bool quiescence) {
    PlyState& ps = ply1();
    init_move_list(ps.moves, engine().search.move_stack, pos());
    if (quiescence) {
      generate_quiescence_moves(ps.moves);
      score_quiescence_moves(ps);
    } else {
      generate_moves(ps.moves);
      score_moves(ps);
    }
    std::map<std::string, int32_t> result;
    int dropped = 0;
    for (const ScoredMove* p = ps.moves.begin; p < ps.moves.end; ++p) {
      if (p->move == 0) {
        EXPECT_EQ(p->score, NO_SCORE);
        ++dropped;
        continue;
      }
      char text[8];
      format_move(text, p->move, pos(), 0);
      result[text] = p->score;
    }
    if (dropped) result["dropped"] = dropped;
    return result;
  }
};

TEST_F(OrderingTest, FullListScores) {
  // Captures of every kind, promotions with and without capture, castling,
  // quiet moves; the queen's capture of d7 loses 850 by exchange.
  set_fen("r3k3/1P1p4/n1p5/1P6/6N1/8/5n2/3QK2R w K - 0 1");
  PlyState& ps = ply1();
  ps.killers[0] = move("g4h6");
  ps.killers[1] = WHITE_KINGSIDE;
  ps.mate_killers[0] = move("g4e5");
  auto scores = scored(false);
  const std::map<std::string, int32_t> expected = {
      {"e1f2 ", 310},   // king capture: the captured value
      {"b5a6 ", 210},   // pawn takes knight: the difference
      {"g4f2 ", 310},   // knight takes undefended knight: exchange value
      {"b5c6 ", 0},     // pawn takes defended pawn
      {"d1d7 ", -850},  // losing capture
      {"b7a8q", 32767},      {"b7a8r", -32764}, {"b7a8b", -32765}, {"b7a8n", -32766},
      {"b7b8q", 32767},      {"b7b8n", -32766}, {"e1g1 ", 30},  // castling, although also a killer
      {"g4h6 ", 50},                                            // killer
      {"g4e5 ", 2147483645},                                    // mate killer
  };
  for (const auto& [text, score] : expected) EXPECT_EQ(scores.at(text), score) << text;
  // Quiet moves score their piece-square gain: the knight's centralisation
  // beats the same knight's move to the rim.
  EXPECT_GT(scores.at("g4e3 "), scores.at("g4h2 "));
  // Good: e1f2 b5a6 g4f2 b5c6 b7a8q b7b8q e1g1 g4h6 g4e5 = 9 of 45.
  EXPECT_EQ(ps.moves.count, 45);
  EXPECT_EQ(ps.moves.sort_limit, 9 + (45 - 9) / 8);
}

TEST_F(OrderingTest, TheTableMoveComesFirstEvenWhenItLoses) {
  set_fen("r3k3/1P1p4/n1p5/1P6/6N1/8/5n2/3QK2R w K - 0 1");
  PlyState& ps = ply1();
  init_move_list(ps.moves, engine().search.move_stack, pos());
  generate_moves(ps.moves);
  ps.moves.hash_move = move("d1d7");
  score_moves(ps);
  EXPECT_EQ(pick_next_move(ps.moves), move("d1d7"));
  EXPECT_EQ(ps.moves.begin[0].score, 2147483647);
}

TEST_F(OrderingTest, StartPositionSortLimit) {
  // No good move at all: 20 / 8 = 2; a table move makes one good move.
  auto scores = scored(false);
  EXPECT_EQ(ply1().moves.sort_limit, 2);
  PlyState& ps = ply1();
  init_move_list(ps.moves, engine().search.move_stack, pos());
  generate_moves(ps.moves);
  ps.moves.hash_move = move("e2e4");
  score_moves(ps);
  EXPECT_EQ(ps.moves.sort_limit, 1 + 19 / 8);
}

TEST_F(OrderingTest, QuiescenceListScoresAndDrops) {
  // e5xd6 en passant; a7a8 promotes onto a square the rook b8 holds.
  set_fen("1r3b2/P5Pp/8/1r1pP3/2P5/4k3/8/K6Q w - d6 0 1");
  auto scores = scored(true);
  const std::map<std::string, int32_t> expected = {
      {"c4b5 ", 420},       // pawn takes rook
      {"c4d5 ", 0},         //
      {"h1h7 ", -850},      // queen takes pawn
      {"h1d5 ", -850},      //
      {"e5d6 ", 1},         // en passant
      {"a7b8q", 525},       // capture promoting to a queen
      {"g7f8q", 320},       //
      {"g7g8q", 5},         // safe queen promotion
      {"a7b8r", NO_SCORE},  // capturing under-promotions stay, unscored
      {"g7f8n", NO_SCORE},
  };
  for (const auto& [text, score] : expected) EXPECT_EQ(scores.at(text), score) << text;
  // Pushes without promotion, push under-promotions and the losing a7a8q
  // are dropped: c4c5 e5e6 a7a8q a7a8r a7a8b a7a8n g7g8r g7g8b g7g8n.
  EXPECT_EQ(scores.at("dropped"), 9);
  EXPECT_EQ(ply1().moves.sort_limit, ply1().moves.count);
}

TEST_F(OrderingTest, HelperHistoryOrdersQuietMovesBetweenCastlingAndBadCaptures) {
  set_fen("r3k3/1P1p4/n1p5/1P6/6N1/8/5n2/3QK2R w K - 0 1");
  PlyState& ps = ply1();
  ps.killers[0] = move("g4h6");
  QuietHistory history{};
  ps.history = &history;
  auto scores = scored(false);
  // Captures, promotions, castling and killers score as in the main thread;
  // the losing capture goes below every quiet move, and every move is
  // selected by score.
  EXPECT_EQ(scores.at("g4f2 "), 310);
  EXPECT_EQ(scores.at("e1g1 "), 30);
  EXPECT_EQ(scores.at("g4h6 "), 50);
  EXPECT_EQ(scores.at("d1d7 "), -850 - 20000);
  EXPECT_EQ(ps.moves.sort_limit, ps.moves.count);
  // Without history the piece-square gain decides.
  EXPECT_GT(scores.at("g4e3 "), scores.at("g4h2 "));

  // A cut by the rim move after the other quiet moves handed out before it:
  // it gains, they lose.
  const Move rim = move("g4h2");
  // Hands out the moves of a fresh list up to `last`.
  auto pick_up_to = [&](Move last) {
    init_move_list(ps.moves, engine().search.move_stack, pos());
    generate_moves(ps.moves);
    std::vector<Move> before;
    for (Move m = pick_first_move(ps); m != last; m = pick_later_move(ps)) {
      EXPECT_NE(m, Move(0));
      if (m == 0) break;
      before.push_back(m);
    }
    return before;
  };
  const std::vector<Move> before = pick_up_to(rim);
  update_quiet_history(ps, 10);
  EXPECT_GT(history.score[WHITE][KNIGHT][move_to(rim)], 0);
  EXPECT_LT(history.score[WHITE][KNIGHT][move_to(move("g4e3"))], 0);
  EXPECT_TRUE(std::find(before.begin(), before.end(), move("g4e3")) != before.end());
  scores = scored(false);
  EXPECT_GT(scores.at("g4h2 "), scores.at("g4e3 "));

  // However many cuts and losses (each of the two knight moves cuts after the
  // other one failed, by turns), the scores stay within the limit and the
  // quiet band stays below castling and above the losing captures.
  for (int i = 0; i < 1000; ++i) {
    pick_up_to(i % 3 == 0 ? move("g4e3") : rim);
    update_quiet_history(ps, 40);
  }
  for (const auto& side : history.score)
    for (const auto& piece : side)
      for (const int32_t s : piece) EXPECT_LE(std::abs(s), HISTORY_LIMIT);
  scores = scored(false);
  EXPECT_LT(scores.at("g4h2 "), 30);
  for (const auto& [text, score] : scores)
    if (text != "d1d7 " && score < 0 && score > -32000) {
      EXPECT_GT(score, -20000) << text;
    }
  age_quiet_history(history);
  EXPECT_LE(history.score[WHITE][KNIGHT][move_to(rim)], HISTORY_LIMIT / 2);
}

// Castling has no history of its own (it always scores as castling): a cut
// by it teaches nothing, and handed out before a quiet cut it loses
// nothing. No cut writes the slots of piece 0, where its code would point.
TEST_F(OrderingTest, CastlingStaysOutOfTheHelperHistory) {
  set_fen("r3k3/1P1p4/n1p5/1P6/6N1/8/5n2/3QK2R w K - 0 1");
  PlyState& ps = ply1();
  QuietHistory history{};
  ps.history = &history;
  const Move castling = move("e1g1");
  ASSERT_TRUE(is_castling(castling));
  // Hands out the moves of a fresh list up to `last`; true when `earlier`
  // came before it.
  auto pick_up_to = [&](Move last, Move earlier) {
    init_move_list(ps.moves, engine().search.move_stack, pos());
    generate_moves(ps.moves);
    bool seen = false;
    for (Move m = pick_first_move(ps); m != last && m != 0; m = pick_later_move(ps))
      seen |= m == earlier;
    return seen;
  };
  auto all_zero = [](const int32_t(&slots)[64]) {
    return std::all_of(std::begin(slots), std::end(slots), [](int32_t s) { return s == 0; });
  };
  pick_up_to(castling, 0);
  update_quiet_history(ps, 10);
  for (int piece = 0; piece <= KING; ++piece)
    EXPECT_TRUE(all_zero(history.score[WHITE][piece])) << "piece " << piece;

  const Move rim = move("g4h2");
  ASSERT_TRUE(pick_up_to(rim, castling));
  update_quiet_history(ps, 10);
  EXPECT_GT(history.score[WHITE][KNIGHT][move_to(rim)], 0);
  EXPECT_TRUE(all_zero(history.score[WHITE][0]));
  EXPECT_EQ(scored(false).at("e1g1 "), 30);
}

TEST(StoreKiller, SlotsAndMateSlots) {
  const Move a = encode_move(21, 6, 0, KNIGHT), b = encode_move(18, 1, 0, KNIGHT);
  const Move capture = encode_move(36, 27, PAWN, BISHOP);
  struct Case {
    std::vector<std::pair<Move, bool>> cutoffs;
    Move killers[2], mate_killers[2];
  };
  const Case cases[] = {
      {{{a, false}, {b, false}, {a, false}}, {a, 0}, {0, 0}},
      {{{a, false}, {a, false}}, {a, a}, {0, 0}},
      {{{a, false}, {a, false}, {b, false}}, {b, a}, {0, 0}},
      {{{capture, false}}, {0, 0}, {0, 0}},                              // a capture is no killer
      {{{capture, true}, {capture, true}}, {0, 0}, {capture, capture}},  // but a mate killer
      {{{a, true}, {b, false}}, {b, 0}, {a, 0}},
  };
  for (const Case& c : cases) {
    PlyState ps{};
    for (const auto& [m, is_mate] : c.cutoffs) store_killer(m, is_mate, ps);
    EXPECT_EQ(ps.killers[0], c.killers[0]);
    EXPECT_EQ(ps.killers[1], c.killers[1]);
    EXPECT_EQ(ps.mate_killers[0], c.mate_killers[0]);
    EXPECT_EQ(ps.mate_killers[1], c.mate_killers[1]);
  }
}
