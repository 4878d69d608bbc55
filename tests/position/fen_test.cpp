/*
 * Tests reading a FEN into a position, writing it back and validating it. read_fen fills the
 * record and reports how many characters it used; the result is compared with expected fields,
 * with keys computed from scratch, or with the text that fen_of writes. validate_position is a
 * separate, later step: it may still refuse a position the reader accepted, or drop castling
 * rights and an en passant square that the board does not support.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "position/attacks.h"
#include "position/tables.h"
#include "support/positions.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Folds the result and the count into one number: -1 for a rejected text, otherwise the characters
// consumed.
int read(Position& pos, const char* text) {
  int consumed = -1;
  return read_fen(pos, text, &consumed) ? consumed : -1;
}

}  // namespace

TEST(Fen, StartFenEqualsTheStartPositionField_for_field) {
  auto a = std::make_unique<Position>();
  auto b = std::make_unique<Position>();
  set_start_position(*a);
  EXPECT_EQ(read(*b, START_FEN), int(std::strlen(START_FEN)));
  // Compares the whole record, undo records included, so a field that the two ways of setting up
  // leave different fails here.
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(Position)), 0);
  EXPECT_EQ(fen_of(*a), START_FEN);
  // 8 * 100 + 2 * 310 + 2 * 315 + 2 * 520 + 950 = 4040; the king adds nothing.
  EXPECT_EQ(a->material[WHITE], 4040);
  EXPECT_EQ(a->material[BLACK], 4040);
}

TEST(Fen, ConsumedCountAndCounters) {
  auto pos = std::make_unique<Position>();
  const std::string text = std::string(START_FEN) + " moves e2e4\n";
  // Reading stops after the move number, so a caller can go on with the moves that follow on the
  // same line.
  EXPECT_EQ(read(*pos, text.c_str()), int(std::strlen(START_FEN)));
  // 17 characters of placement, 2 each for side, castling and en passant, 3 for the 12 and 4 for
  // the 105, blanks included: 30.
  EXPECT_EQ(read(*pos, "8/8/8/8/8/8/8/K6k w - - 12 105"), 30);
  EXPECT_EQ(pos->halfmove_count, 12);
  EXPECT_EQ(pos->movenumber, 105);
  EXPECT_EQ(fen_of(*pos), "8/8/8/8/8/8/8/K6k w - - 12 105");
  // A missing en-passant field: the 0 is skipped as an unknown character.
  EXPECT_GT(read(*pos, "8/8/8/8/8/8/8/K6k b - 0 1"), 0);
  EXPECT_EQ(pos->halfmove_count, 0);
  EXPECT_EQ(pos->movenumber, 1);
  EXPECT_EQ(pos->side_to_move, BLACK);
  EXPECT_GT(read(*pos, "8/8/8/8/8/8/8/K6k W - - 0 1"), 0);
  EXPECT_EQ(pos->side_to_move, BLACK);  // only a lower-case w means white
}

TEST(Fen, RejectedTexts) {
  auto pos = std::make_unique<Position>();
  for (const char* bad : {
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",  // no move number
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",    // ends after ep field
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",      // inside castling
           "rnbqkbnr/pppppppp/8/8",                                   // inside placement
           "",
           "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // nine squares
           "8/8/8/8/8/8/8/8/K6k w - - 0 1",                              // nine ranks
           "44k/8/8/8/8/8/8/K7 w - - 0 1",                               // digits past the rank
       }) {
    EXPECT_EQ(read(*pos, bad), -1) << bad;
  }
}

TEST(Fen, CastlingFields) {
  auto pos = std::make_unique<Position>();
  const char* shredder = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1";
  ASSERT_GT(read(*pos, shredder), 0);
  // The rights are bits: 1 and 2 for white's king and queen side, 4 and 8 for black's, so 15 is
  // all four.
  EXPECT_EQ(pos->castling_info, 15);
  // File letters in the castling field set notation 2, and fen_of then writes file letters too,
  // queenside rook first: HAha comes back as AHah.
  EXPECT_EQ(pos->castling_notation, 2);
  EXPECT_EQ(pos->castling_squares[WHITE].kingside_rook, sq("h1"));
  EXPECT_EQ(pos->castling_squares[WHITE].queenside_rook, sq("a1"));
  EXPECT_EQ(pos->castling_squares[BLACK].kingside_rook, sq("h8"));
  EXPECT_EQ(pos->castling_squares[BLACK].queenside_rook, sq("a8"));
  EXPECT_EQ(fen_of(*pos), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 1");

  ASSERT_GT(read(*pos, "r3k2r/8/8/8/8/8/8/R3K2R w K - 0 1"), 0);
  EXPECT_EQ(pos->castling_info, 1);
  // With only K in the field the queenside rook square stays unset, though a rook stands on a1.
  EXPECT_EQ(pos->castling_squares[WHITE].queenside_rook, NO_SQUARE);

  // E is the king's own file, where no rook stands, so no right is set, yet the letter still
  // selects notation 2.
  ASSERT_GT(read(*pos, "r3k2r/8/8/8/8/8/8/R3K2R w E - 0 1"), 0);
  EXPECT_EQ(pos->castling_info, 0);
  EXPECT_EQ(pos->castling_notation, 2);
  EXPECT_EQ(fen_of(*pos), "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
}

TEST(Fen, ComputedSumsAndCheckFlag) {
  auto pos = fen_position("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
  EXPECT_EQ(pos->in_check, 1);
  EXPECT_EQ(pos->material[BLACK], 520);
  EXPECT_EQ(pos->hash_key, compute_hash_key(*pos));
  // pawn_key covers pawns alone, so a board without them has key 0; in the next position the two
  // kings leave no trace in it.
  EXPECT_EQ(pos->pawn_key, 0u);
  pos = fen_position("4k3/8/8/8/3p4/8/4P3/4K3 b - - 0 1");
  EXPECT_EQ(pos->pawn_key, piece_keys[WHITE][PAWN][sq("e2")] ^ piece_keys[BLACK][PAWN][sq("d4")]);
  EXPECT_EQ(pos->hash_key, compute_hash_key(*pos));
  EXPECT_EQ(pos->posq[WHITE],
            piece_square[WHITE][PAWN][sq("e2")] + piece_square[WHITE][KING][sq("e1")]);
}

struct ValidationCase {
  const char* fen;
  int accepted;
  const char* written;  // the FEN after validation, when accepted
};

TEST(Fen, ValidationRejectsUnsafePositionsAndDropsImpossibleState) {
  // A right survives when its king and rook both stand at home: with rooks on a8 and h1 only, KQkq
  // shrinks to Kq. The d3 case fails because e4xd3 would clear d4 and e4 and open the rank from h4
  // to a4.
  const ValidationCase cases[] = {
      {"8/8/8/8/8/8/8/K7 w - - 0 1", 0, nullptr},     // no black king
      {"k7/8/8/8/8/8/8/KK6 w - - 0 1", 0, nullptr},   // two white kings
      {"k7/8/8/8/8/8/8/K2P4 w - - 0 1", 0, nullptr},  // pawn on the first rank
      {"k2p4/8/8/8/8/8/8/K7 w - - 0 1", 0, nullptr},  // pawn on the last rank
      {"k7/8/8/8/8/8/8/R6K w - - 0 1", 0, nullptr},   // side not to move in check
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
      {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", 1,
       "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1"},  // rooks missing
      {"4k3/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 1,
       "4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1"},                                        // no black rooks
      {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", 1, "4k3/8/8/8/8/8/4K3/R6R w - - 0 1"},  // king off home
      // en passant: usable, no capturer, and the rank exception
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 1, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"},
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 1, "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1"},
      {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 1, "8/8/8/8/k2Pp2Q/8/8/3K4 b - - 0 1"},
      {"4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", 1, "4k3/8/8/8/3pP3/8/8/4K3 w - - 0 1"},  // wrong side
      {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", 1,
       "4k3/8/8/8/3pP3/4N3/8/4K3 b - - 0 1"},  // square occupied
  };
  for (const ValidationCase& c : cases) {
    auto pos = fen_position(c.fen);
    EXPECT_EQ(validate_position(*pos), c.accepted) << c.fen;
    // written is null for refused positions, so the text comparison must stay behind this test.
    if (c.accepted) {
      EXPECT_EQ(fen_of(*pos), c.written) << c.fen;
      // Dropping a right or the en passant square must also take its key out of hash_key, or the
      // stored key would differ from the recomputed one.
      EXPECT_EQ(pos->hash_key, compute_hash_key(*pos)) << c.fen;
    }
  }
}
