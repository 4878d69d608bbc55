#include <gtest/gtest.h>

#include <cstring>

#include "position/tables.h"
#include "support/positions.h"

namespace {

// Plays the move texts one after the other, checking after every move that
// the incremental state equals the recomputed state, then takes them all
// back and checks that the record is restored byte for byte.
void play_and_restore(const char* fen, std::initializer_list<const char*> texts) {
  auto pos = fen_position(fen);
  auto before = std::make_unique<Position>(*pos);
  for (const char* text : texts) {
    const Move m = parse_move(text, *pos);
    ASSERT_NE(m, NO_MOVE) << text;
    make_move(*pos, m);
    // Only the incremental state: some of these moves leave the mover's king
    // attacked.
    if (const char* fault = incremental_fault(*pos)) ADD_FAILURE() << text << ": " << fault;
  }
  for (size_t i = 0; i < texts.size(); ++i) take_back(*pos);
  // The undo records above the stack top keep what was pushed; everything
  // else must be exactly as before.
  EXPECT_EQ(std::memcmp(pos.get(), before.get(), offsetof(Position, history)), 0) << fen;
}

}  // namespace

TEST(MakeMove, EveryKindOfMoveRestoresExactly) {
  play_and_restore("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                   {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6", "d5c6", "d8d2", "b1d2", "b7c6",
                    "g1f3", "c6b5", "e1g1"});
  play_and_restore("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1",
                   {"e5d6", "e8c8", "b7a8q", "d8d6", "e1c1"});
  play_and_restore("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", {"e2e4", "d4e3"});  // ep flag and capture
  play_and_restore("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7b8n", "e8d7", "b8c6"});
  play_and_restore("4k3/8/8/8/8/8/8/4KRR1 w G - 0 1", {});
}

TEST(MakeMove, NullMove) {
  auto pos = fen_position("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  make_move(*pos, parse_move("e2e4", *pos));
  ASSERT_EQ(pos->ep_square, sq("e3"));
  const uint64_t key = pos->hash_key;
  make_move(*pos, NULL_MOVE);
  EXPECT_EQ(pos->side_to_move, WHITE);
  EXPECT_EQ(pos->ep_square, NO_SQUARE);
  EXPECT_EQ(pos->hash_key, key ^ ep_key ^ side_key);
  EXPECT_EQ(pos->halfmove_count, 1);
  EXPECT_EQ(pos->history_count, 2);
  EXPECT_EQ(pos->movenumber, 2);  // black passed
  take_back(*pos);
  EXPECT_EQ(pos->hash_key, key);
  EXPECT_EQ(pos->ep_square, sq("e3"));
}

TEST(MakeMove, KnightTourReturnsToTheStartKey) {
  auto pos = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const uint64_t start = pos->hash_key;
  for (const char* text : {"g1f3", "g8f6", "f3g1", "f6g8"}) make_move(*pos, parse_move(text, *pos));
  EXPECT_EQ(pos->halfmove_count, 4);
  EXPECT_EQ(pos->movenumber, 3);
  EXPECT_EQ(pos->hash_key, start);
  EXPECT_EQ(pos->history[pos->history_count - 4].hash_key, start);
}

TEST(MakeMove, EpFlagDecidesTheEnPassantSquare) {
  auto pos = fen_position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  make_move(*pos, parse_move("e2e4", *pos));
  EXPECT_EQ(pos->ep_square, NO_SQUARE);
  EXPECT_EQ(pos->hash_key, compute_hash_key(*pos));
  EXPECT_EQ(fen_of(*pos), "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1");
}

TEST(MakeMove, CastlingRightsFollowRookAndKing) {
  // A rook captured on its home square takes the opponent's right with it.
  auto pos = fen_position("r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1");
  make_move(*pos, parse_move("g2a8", *pos));
  EXPECT_EQ(pos->castling_info, 1 | 2 | 4);
  take_back(*pos);
  make_move(*pos, parse_move("h1h8", *pos));
  EXPECT_EQ(pos->castling_info, 2 | 8);
  take_back(*pos);
  // A rook captured elsewhere changes nothing.
  pos = fen_position("4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1");
  make_move(*pos, parse_move("h1h2", *pos));
  EXPECT_EQ(pos->castling_info, 2);
}

TEST(MakeMove, Chess960CastlingWithOverlappingSquares) {
  auto pos = fen_position("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
  auto before = std::make_unique<Position>(*pos);
  const Move m = parse_move("f1g1", *pos);
  ASSERT_EQ(m, WHITE_KINGSIDE);
  make_move(*pos, m);
  EXPECT_EQ(pos->board[sq("g1")], KING);
  EXPECT_EQ(pos->board[sq("f1")], ROOK);
  EXPECT_EQ(pos->king_square[WHITE], sq("g1"));
  EXPECT_EQ(pos->castling_info, 0);
  EXPECT_EQ(pos->hash_key, compute_hash_key(*pos));
  take_back(*pos);
  EXPECT_EQ(std::memcmp(pos.get(), before.get(), offsetof(Position, history)), 0);
}

TEST(MakeMove, TakeBackWithoutMovesDoesNothing) {
  auto pos = fen_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  auto before = std::make_unique<Position>(*pos);
  take_back(*pos);
  EXPECT_EQ(std::memcmp(pos.get(), before.get(), sizeof(Position)), 0);
}

TEST(MakeMove, TrimHistoryKeepsTheNewestRecords) {
  auto pos = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  for (int i = 0; i < 10; ++i)
    for (const char* t : {"g1f3", "g8f6", "f3g1", "f6g8"}) make_move(*pos, parse_move(t, *pos));
  const uint64_t key_two_back = pos->history[pos->history_count - 2].hash_key;
  trim_history(*pos, 6);
  EXPECT_EQ(pos->history_count, 6);
  EXPECT_EQ(pos->history[4].hash_key, key_two_back);
  take_back(*pos);
  EXPECT_EQ(pos->hash_key, compute_hash_key(*pos));
}

// A pseudo-legal move that leaves the mover's king attacked, as a reference
// generator plays to find out that it is illegal (here the king steps beside
// the other king), must still be made and taken back exactly, assertions on.
TEST(MakeMove, PseudoLegalKingStepBesideTheKingIsTakenBack) {
  play_and_restore("8/8/8/3k4/8/3K4/8/8 w - - 0 1", {"d3d4"});
  play_and_restore("8/8/8/3k4/8/3K4/8/8 w - - 0 1", {"d3e4"});
}
