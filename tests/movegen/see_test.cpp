/*
 * Checks see, the value in piece points of a move and the recaptures that follow on its target
 * square, and xray_sliders, the lookup of sliders seen from a square. The fixture builds the
 * static tables once, then gives each test a new record that load fills from a FEN; moves are
 * encoded from that loaded board, so load has to come first. Hand-worked exchanges fix exact
 * values, and crowded boards are swept for values outside the bounds.
 */
#include "movegen/see.h"

#include <gtest/gtest.h>

#include <memory>

#include "position/attacks.h"
#include "position/tables.h"

namespace {

// a1 is 0 and h8 is 63; d4 gives 3 + 8 * 3 = 27. The name is not checked, so it must be a
// lower-case file and a rank digit.
int square_of(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class SeeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_static_tables(); }
  void SetUp() override { pos_ = std::make_unique<Position>(); }

  void load(const char* fen) {
    int consumed = 0;
    ASSERT_EQ(read_fen(*pos_, fen, &consumed), 1) << fen;
  }
  // The move as the generator would code it; see reads only to and from.
  Move move(const char* from, const char* to) const {
    const int f = square_of(from), t = square_of(to);
    // encode_move takes the destination before the origin; for a quiet move the captured piece
    // read from the board is 0.
    return encode_move(t, f, pos_->board[t], pos_->board[f]);
  }

  std::unique_ptr<Position> pos_;
};

// Either side may stop when going on would cost it more, so the values are not plain sums. The
// cases fit pawn 100, knight 310, bishop 315, rook 520 and queen 950. Queen behind the rook: the
// rook wins 100 and falls to the c6 pawn, 100 - 520 = -420; the queen does not retake, since the
// d8 rook would then win it.
TEST_F(SeeTest, ExchangeValues) {
  struct Case {
    const char* what;
    const char* fen;
    const char* from;
    const char* to;
    int32_t value;
  };
  // Values are seen from the side that moves: the black bishop wins 310 and loses 315, so -5. With
  // the bishop behind the capturing pawn, the f6 knight could retake on d5 but would fall to the
  // f3 bishop, so black stops and 100 stands.
  const Case cases[] = {
      {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 310},
      {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1", "d5",
       -850},
      {"doubled rooks: the rook behind joins in", "r2r3k/8/8/8/8/8/3R4/3R3K w - - 0 1", "d2", "d8",
       520},
      {"doubled rooks against rook and king", "r2rk3/8/8/8/8/8/3R4/3R3K w - - 0 1", "d2", "d8", 0},
      {"knight to a square a pawn attacks", "4k3/8/8/3p4/8/8/1N6/4K3 w - - 0 1", "b2", "c4", -310},
      {"knight to a square nobody attacks", "4k3/8/8/3p4/8/8/1N6/4K3 w - - 0 1", "b2", "d3", 0},
      {"rook on the rank behind the capturing rook", "4k3/8/8/8/4n3/8/r3R3/4K3 w - - 0 1", "e2",
       "e4", -210},
      {"the king recaptures", "8/8/4k3/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 0},
      {"the king cannot recapture into a rook", "8/8/4k3/3p4/4P3/8/3R4/4K3 w - - 0 1", "e4", "d5",
       100},
      {"bishop behind the capturing pawn", "4k3/8/5n2/3p4/4P3/5B2/8/4K3 w - - 0 1", "e4", "d5",
       100},
      {"queen behind the rook on the file", "3rk3/8/2p5/3p4/8/8/3R4/3QK3 w - - 0 1", "d2", "d5",
       -420},
      {"black to move, bishop takes a defended knight", "4k3/8/2b5/8/4N3/5P2/8/4K3 b - - 0 1", "c6",
       "e4", -5},
      {"en passant counts the pawn as nothing", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", 0},
      {"promotion is valued as a pawn move", "7r/P7/8/8/8/8/k7/4K3 w - - 0 1", "a7", "a8", -100},
      {"the second knight wins the recapturing rook", "4k3/8/8/2rn4/8/2N1N3/8/4K3 w - - 0 1", "c3",
       "d5", 310},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.fen);
    EXPECT_EQ(see(move(c.from, c.to), *pos_), c.value) << c.fen << " " << c.from << c.to;
  }
}

TEST_F(SeeTest, XraySlidersTakeTheWholeFamily) {
  // Rooks and queens on the rank and the file through d4, bishops and queens
  // on both diagonals; knights and blocked pieces never count.
  load("4k3/3r4/1b3q2/8/r2N1R1R/8/1B3Q2/3QK3 w - - 0 1");
  // The line argument picks the family, not the direction: LINE_RANK also returns the queen on d1,
  // which stands on the file, and LINE_DIAGONAL also returns the queen on f2, which stands on the
  // other diagonal.
  const int d4 = square_of("d4");
  const Bitboard white_rook_family =
      square_bb(square_of("f4")) | square_bb(square_of("d1"));  // h4 is behind f4
  const Bitboard black_rook_family = square_bb(square_of("a4")) | square_bb(square_of("d7"));
  const Bitboard white_bishop_family = square_bb(square_of("b2")) | square_bb(square_of("f2"));
  const Bitboard black_bishop_family = square_bb(square_of("b6")) | square_bb(square_of("f6"));
  EXPECT_EQ(xray_sliders(WHITE, d4, LINE_RANK, *pos_), white_rook_family);
  EXPECT_EQ(xray_sliders(WHITE, d4, LINE_FILE, *pos_), white_rook_family);
  EXPECT_EQ(xray_sliders(BLACK, d4, LINE_FILE, *pos_), black_rook_family);
  EXPECT_EQ(xray_sliders(WHITE, d4, LINE_DIAGONAL, *pos_), white_bishop_family);
  EXPECT_EQ(xray_sliders(WHITE, d4, LINE_ANTIDIAGONAL, *pos_), white_bishop_family);
  EXPECT_EQ(xray_sliders(BLACK, d4, LINE_ANTIDIAGONAL, *pos_), black_bishop_family);
  EXPECT_EQ(xray_sliders(WHITE, d4, NO_LINE, *pos_), 0u);
  EXPECT_EQ(xray_sliders(BLACK, d4, NO_LINE, *pos_), 0u);
}

// Crowded boards with batteries in every direction: every exchange must end
// inside its bounds (never more than the captured piece, never worse than
// losing the mover for it), however long the sequence of recaptures grows.
TEST_F(SeeTest, CrowdedBoardsStayWithinTheExchangeBounds) {
  const char* fens[] = {
      "qqqqkqqq/qqqqqqqq/qqqqqqqq/8/8/QQQQQQQQ/QQQQQQQQ/QQQQKQQQ w - - 0 1",
      "rqrqkqrq/bqbqbqbq/qrqrqrqr/8/8/RQRQRQRQ/BQBQBQBQ/QRQRKRQR w - - 0 1",
      "qbrqkrbq/rqqbbqqr/1q1rr1q1/q2QQ2q/Q2qq2Q/1Q1RR1Q1/RQQBBQQR/QBRQKRBQ b - - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    load(fen);
    const int us = pos_->side_to_move;
    for (int from = 0; from < 64; ++from) {
      const int mover = pos_->board[from];
      // pieces[us][0] serves as the set of all own pieces. King moves, and below them king
      // captures, stay out of the sweep.
      if ((pos_->pieces[us][0] & square_bb(from)) == 0 || mover == KING) continue;
      // Targets are not tested for reach, so see is also asked about moves the piece could not
      // make; the bounds must hold there too.
      for (int to = 0; to < 64; ++to) {
        if (to == from || (pos_->pieces[us][0] & square_bb(to)) != 0) continue;
        if (pos_->board[to] == KING) continue;
        const int32_t captured = piece_value[pos_->board[to]];
        const int32_t value = see(encode_move(to, from, pos_->board[to], mover), *pos_);
        // The opponent can decline to retake, which caps the value at the captured piece, and the
        // moving side can stop after losing the mover, which sets the floor. A queen taking a pawn
        // lies between 100 - 950 = -850 and 100.
        EXPECT_LE(value, captured) << from << "-" << to;
        EXPECT_GE(value, captured - piece_value[mover]) << from << "-" << to;
      }
    }
  }
}

}  // namespace
