#include "position/attacks.h"

#include <gtest/gtest.h>

#include "support/positions.h"

TEST(AttackersTo, StartPositionAndLiftedPieces) {
  auto start = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(attackers_to(WHITE, sq("f3"), *start), squares({"e2", "g2", "g1"}));
  EXPECT_EQ(attackers_to(BLACK, sq("e4"), *start), 0u);
  EXPECT_EQ(attackers_to(BLACK, sq("f6"), *start), squares({"e7", "g7", "g8"}));

  auto pos = fen_position("4k3/8/8/8/N7/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(attackers_to(WHITE, sq("a5"), *pos) & squares({"a1"}), 0u);
  pos->occupied &= ~squares({"a4"});
  EXPECT_EQ(attackers_to(WHITE, sq("a5"), *pos) & squares({"a1"}), squares({"a1"}));
}

TEST(LineQueries, PathAndBetween) {
  struct Case {
    const char *a, *b;
    Bitboard path, between;
  };
  const Case cases[] = {
      {"e1", "g1", squares({"f1", "g1"}), squares({"f1"})},
      {"e1", "h1", squares({"f1", "g1", "h1"}), squares({"f1", "g1"})},
      {"b1", "a1", squares({"a1"}), 0},
      {"e1", "e1", 0, 0},
      {"a1", "h8", squares({"b2", "c3", "d4", "e5", "f6", "g7", "h8"}),
       squares({"b2", "c3", "d4", "e5", "f6", "g7"})},
      {"h1", "a8", squares({"g2", "f3", "e4", "d5", "c6", "b7", "a8"}),
       squares({"g2", "f3", "e4", "d5", "c6", "b7"})},
      {"b1", "c3", 0, 0},
      {"d4", "d5", squares({"d5"}), 0},
      {"g1", "c1", squares({"f1", "e1", "d1", "c1"}), squares({"f1", "e1", "d1"})},
      {"e8", "e2", squares({"e7", "e6", "e5", "e4", "e3", "e2"}),
       squares({"e7", "e6", "e5", "e4", "e3"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_squares(sq(c.a), sq(c.b)), c.path) << c.a << c.b;
    EXPECT_EQ(between_squares(sq(c.a), sq(c.b)), c.between) << c.a << c.b;
  }
}
