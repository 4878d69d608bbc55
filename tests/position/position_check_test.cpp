// The invariant check that the move tests and the fuzz targets rely on must
// itself see every kind of broken record.
#include <gtest/gtest.h>

#include <functional>

#include "support/positions.h"

TEST(PositionCheck, NamesEveryBrokenInvariant) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  auto clean = fen_position(fen);
  ASSERT_EQ(position_fault(*clean), nullptr);
  ASSERT_EQ(incremental_fault(*clean), nullptr);
  struct Case {
    const char* what;
    bool incremental;  // incremental_fault sees it too
    std::function<void(Position&)> spoil;
    const char* start = nullptr;  // the position spoiled, when not `fen`
  };
  const Case cases[] = {
      {"hash key", true, [](Position& p) { p.hash_key ^= 1; }},
      {"pawn key", true, [](Position& p) { p.pawn_key ^= 1; }},
      {"material", true, [](Position& p) { p.material[BLACK] += 1; }},
      {"piece-square sum", true, [](Position& p) { p.posq[WHITE] -= 1; }},
      {"occupancy", true, [](Position& p) { p.occupied ^= square_bb(sq("d4")); }},
      {"colour union", true, [](Position& p) { p.pieces[WHITE][0] ^= square_bb(sq("d4")); }},
      {"board array", false, [](Position& p) { p.board[sq("d4")] = KNIGHT; }},
      {"king square", false, [](Position& p) { p.king_square[BLACK] = int8_t(sq("d8")); }},
      {"check flag", false, [](Position& p) { p.in_check = 1; }},
      {"side to move", false, [](Position& p) { p.side_to_move = 2; }},
      {"en-passant square", false,
       [](Position& p) {
         p.ep_square = 65;
         p.hash_key = compute_hash_key(p);
       }},
      {"undo count", false, [](Position& p) { p.history_count = -1; }},
      // White in check, but black to move: white has left its king attacked.
      {"mover in check", false,
       [](Position& p) {
         p.side_to_move = BLACK;
         p.in_check = 0;
         p.hash_key = compute_hash_key(p);
       },
       "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"},
  };
  for (const Case& c : cases) {
    auto pos = fen_position(c.start ? c.start : fen);
    if (c.start) {
      ASSERT_EQ(position_fault(*pos), nullptr) << c.what;
    }
    c.spoil(*pos);
    EXPECT_NE(position_fault(*pos), nullptr) << c.what;
    EXPECT_EQ(incremental_fault(*pos) != nullptr, c.incremental) << c.what;
  }
}
