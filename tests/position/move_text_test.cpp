/*
 * Tests turning move text into a move code and back. parse_move needs the position: the board
 * supplies the moving and the captured piece, the side to move picks the castling code, and the
 * pawns and sliders around a double push decide its en passant flag. move_text goes the other way,
 * and its notation number chooses the spelling of castling.
 */
#include <gtest/gtest.h>

#include "support/positions.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

TEST(ParseMove, CoordinatesCodesAndRejections) {
  auto start = fen_position(START_FEN);
  EXPECT_EQ(parse_move("e2e4", *start), encode_move(28, 12, 0, PAWN));
  EXPECT_EQ(parse_move("e2e5", *start), encode_move(36, 12, 0, PAWN));  // no legality test
  EXPECT_EQ(parse_move("g1f3", *start), encode_move(21, 6, 0, KNIGHT));
  // The destination f3 = 21 sits in the lowest bits, the origin g1 = 6 from bit 6 and the moving
  // knight = 2 from bit 15.
  EXPECT_EQ(parse_move("g1f3", *start), Move(21 | 6 << 6 | 2 << 15));
  // An empty origin, an opponent's piece on it and an own piece on the destination are refused, as
  // are bad squares and cut-off texts. The last literal is split so that the 4 does not join the
  // hex escape.
  for (const char* bad :
       {"e3e4", "e7e5", "e1e2", "i2i4", "e9e4", "e2e", "", "e2e4x", "e2e4k", "O-", "00-", "E2E4",
        "e2\xe5"
        "4"})
    EXPECT_EQ(parse_move(bad, *start), NO_MOVE) << bad;
  auto black = fen_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(parse_move("e7e5", *black), encode_move(36, 52, 0, PAWN));
}

TEST(ParseMove, CastlingSpellings) {
  // The king may be sent to its castling square or onto its own rook: e1g1 and e1h1 give the same
  // code.
  auto pos = fen_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(parse_move("O-O", *pos), WHITE_KINGSIDE);
  EXPECT_EQ(parse_move("0-0", *pos), WHITE_KINGSIDE);
  EXPECT_EQ(parse_move("O-O-O", *pos), WHITE_QUEENSIDE);
  EXPECT_EQ(parse_move("0-0-0", *pos), WHITE_QUEENSIDE);
  EXPECT_EQ(parse_move("e1h1", *pos), WHITE_KINGSIDE);
  EXPECT_EQ(parse_move("e1g1", *pos), WHITE_KINGSIDE);
  EXPECT_EQ(parse_move("e1a1", *pos), WHITE_QUEENSIDE);
  EXPECT_EQ(parse_move("e1c1", *pos), WHITE_QUEENSIDE);
  auto black = fen_position("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  EXPECT_EQ(parse_move("O-O", *black), BLACK_KINGSIDE);
  EXPECT_EQ(parse_move("0-0-0", *black), BLACK_QUEENSIDE);
  EXPECT_EQ(parse_move("e8g8", *black), BLACK_KINGSIDE);
  auto no_rights = fen_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(parse_move("e1g1", *no_rights), WHITE_KINGSIDE);  // needs no right
  auto chess960 = fen_position("4k3/8/8/8/8/8/8/RK5R w HA - 0 1");
  // The king goes to a1, the square of its own queenside rook, so this one-square step is read as
  // castling.
  EXPECT_EQ(parse_move("b1a1", *chess960), WHITE_QUEENSIDE);
  EXPECT_EQ(parse_move("b1h1", *chess960), WHITE_KINGSIDE);
}

TEST(ParseMove, PromotionsAndEpFlag) {
  auto pos = fen_position("r5k1/1P2P3/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(parse_move("e7e8", *pos), encode_move(60, 52, 0, PAWN));  // no promotion
  EXPECT_EQ(parse_move("e7e8q", *pos), encode_move(60, 52, 0, PAWN, QUEEN));
  // Text after a valid promotion letter is ignored, while a wrong letter in that place gives
  // NO_MOVE.
  EXPECT_EQ(parse_move("e7e8qxyz", *pos), encode_move(60, 52, 0, PAWN, QUEEN));
  EXPECT_EQ(parse_move("b7a8q", *pos), encode_move(56, 49, ROOK, PAWN, QUEEN));
  EXPECT_EQ(parse_move("e7e8k", *pos), NO_MOVE);
  EXPECT_EQ(parse_move("e7e8x", *pos), NO_MOVE);

  // The flag is set when the d4 pawn can take on e3, and not when the h4 rook pins it against the
  // king on a4. A second pawn on f4 brings the flag back; a pawn on d3 does not attack e3 and
  // gives none.
  EXPECT_TRUE(
      move_has_ep_flag(parse_move("e2e4", *fen_position("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1"))));
  EXPECT_FALSE(
      move_has_ep_flag(parse_move("e2e4", *fen_position("8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1"))));
  EXPECT_TRUE(
      move_has_ep_flag(parse_move("e2e4", *fen_position("8/8/8/8/k2p1p1R/8/4P3/4K3 w - - 0 1"))));
  EXPECT_FALSE(
      move_has_ep_flag(parse_move("e2e4", *fen_position("4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1"))));
}

TEST(FormatMove, NotationsAndPromotions) {
  auto start = fen_position(START_FEN);
  // Coordinate moves are padded with a blank to five characters, the place a promotion letter
  // takes in b7a8n; O-O is not padded.
  EXPECT_EQ(move_text(WHITE_KINGSIDE, *start, 0), "e1g1 ");
  EXPECT_EQ(move_text(WHITE_KINGSIDE, *start, 1), "e1g1 ");
  EXPECT_EQ(move_text(WHITE_KINGSIDE, *start, 2), "e1h1 ");
  EXPECT_EQ(move_text(WHITE_KINGSIDE, *start, 3), "O-O");
  EXPECT_EQ(move_text(BLACK_QUEENSIDE, *start, 0), "e8c8 ");
  EXPECT_EQ(move_text(BLACK_QUEENSIDE, *start, 2),
            "e8a8 ");  // the code's colour, not the side to move
  EXPECT_EQ(move_text(BLACK_QUEENSIDE, *start, 3), "O-O-O");
  EXPECT_EQ(move_text(encode_move(28, 12, 0, PAWN), *start, 3), "e2e4 ");
  EXPECT_EQ(move_text(encode_move(56, 49, ROOK, PAWN, KNIGHT), *start, 0), "b7a8n");
  auto chess960 = fen_position("bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1");
  // Notation 2 names the rook's square, which comes from the position: for a king on g1 that is h1
  // on the kingside and f1 on the queenside.
  EXPECT_EQ(move_text(WHITE_KINGSIDE, *chess960, 2), "g1h1 ");
  EXPECT_EQ(move_text(WHITE_QUEENSIDE, *chess960, 2), "g1f1 ");
  EXPECT_EQ(move_text(BLACK_KINGSIDE, *chess960, 2), "g8h8 ");
}
