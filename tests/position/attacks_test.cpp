/*
 * Fixes what the attack and line queries answer on known boards: which pieces of a colour attack a
 * square, which squares lie on the way from one square to another, and whether a double push gives
 * the opponent an en passant capture. The line queries take two squares and no position; the
 * others read a position built from a FEN. Expected sets are written as square names.
 */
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
  // Clearing a4 in occupied alone, with the knight still in the other fields, opens the file for
  // the rook on a1. So a piece can be lifted for this query without making a move. The mask with
  // a1 keeps the check to the rook.
  pos->occupied &= ~squares({"a4"});
  EXPECT_EQ(attackers_to(WHITE, sq("a5"), *pos) & squares({"a1"}), squares({"a1"}));
}

TEST(LineQueries, PathAndBetween) {
  struct Case {
    const char *a, *b;
    Bitboard path, between;
  };
  // The path leaves out the start and takes in the end; between leaves out both, so e1 to g1 gives
  // f1 and g1 against f1 alone. Squares on no common line, such as b1 and c3, give two empty sets,
  // and so does a square with itself.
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

// The one rule behind the en-passant flag of a double push, asked before the
// push, as the generator and the move-text reader ask it.
TEST(EnPassant, DoublePushAllowsTheCaptureUnlessTheOnlyCapturerIsPinnedOnTheRank) {
  struct Case {
    const char* what;
    const char* fen;
    const char* passed;  // the square the pushing pawn passes over
    bool allowed;
  };
  // With the king on a4, the pawn on d4 and the rook on h4, e2e4 and d4xe3 would take both pawns
  // off the rank and bare the king. With another black pawn on f4, one of the two stays as a
  // blocker whichever captures.
  const Case cases[] = {
      {"a pawn beside the landing square", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e3", true},
      {"no pawn beside it", "4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", "e3", false},
      {"an own pawn beside it does not count", "4k3/8/8/8/3P4/8/4P3/4K3 w - - 0 1", "e3", false},
      {"the only capturer would open the rank to its king", "8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1",
       "e3", false},
      {"a queen on the rank pins it as well", "8/8/8/8/k2p3Q/8/4P3/4K3 w - - 0 1", "e3", false},
      {"a second capturer still can", "8/8/8/8/k2p1p1R/8/4P3/4K3 w - - 0 1", "e3", true},
      {"a blocker on the rank keeps it open", "8/8/8/8/k2p2NR/8/4P3/4K3 w - - 0 1", "e3", true},
      {"black pushing", "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d6", true},
      {"black pushing, the white capturer pinned", "4k3/3p4/8/r3P2K/8/8/8/8 b - - 0 1", "d6",
       false},
  };
  for (const Case& c : cases) {
    auto pos = fen_position(c.fen);
    EXPECT_EQ(double_push_allows_en_passant(*pos, pos->side_to_move, sq(c.passed)), c.allowed)
        << c.what;
  }
}
