/*
 * Checks the precomputed bitboard tables and bit helpers against slower independent computations
 * and hand-worked values. Line attacks are rebuilt square by square for each subset of a mask,
 * while step attacks, hash keys and piece-square values are sampled or compared with one another.
 * The tests only read shared global tables and make no initialising call here, so the tables must
 * be ready before the tests run.
 */
#include "position/tables.h"

#include <gtest/gtest.h>

#include <random>

#include "support/positions.h"

TEST(BitTricks, BuiltinsMatchTheReferenceMethods) {
  for (int s = 0; s < 64; ++s) {
    // One-bit boards pin the absolute answers; the random loop below only shows that the paired
    // methods agree.
    EXPECT_EQ(bit_scan(square_bb(s)), s);
    EXPECT_EQ(bit_scan_folded(square_bb(s)), s);
    EXPECT_EQ(pop_count_parallel(square_bb(s)), 1);
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    Bitboard b = rng();
    // Two further ANDs leave each bit set with a chance of 1/8, about 8 bits per board.
    if (i % 3 == 1) b &= rng() & rng();  // sparse boards too
    // An empty board has no bit to find, so zero is checked for the parallel count alone, after
    // the loop.
    if (!b) continue;
    EXPECT_EQ(bit_scan(b), bit_scan_folded(b));
    EXPECT_EQ(pop_count(b), pop_count_parallel(b));
  }
  EXPECT_EQ(pop_count_parallel(0), 0);
  EXPECT_EQ(pop_count_parallel(~Bitboard(0)), 64);
}

// Every subset of every line mask gets its own index, and the table entry
// at that index is the walk along the line.
TEST(LineAttacks, MultipliersAreInjectiveAndAttacksMatchARayWalk) {
  // File and rank steps per line; their order must match the tables' line index.
  const int df[4] = {1, 0, -1, 1}, dr[4] = {0, 1, 1, 1};
  for (int s = 0; s < 64; ++s) {
    for (int l = 0; l < 4; ++l) {
      const Bitboard mask = line_mask[s][l];
      bool seen[64] = {};
      Bitboard empty = 0;
      do {
        // The shift keeps the top six bits, so the index is 0 to 63 and fits `seen`.
        const int index = int((empty * line_multiplier[s][l]) >> 58);
        EXPECT_FALSE(seen[index]) << s << " " << l;
        seen[index] = true;
        Bitboard expected = 0;
        for (int dir : {1, -1}) {
          int f = file_of(s) + dir * df[l], r = rank_of(s) + dir * dr[l];
          while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            expected |= square_bb(f + 8 * r);
            // Set bits mean vacant squares, so the first clear one blocks; it is added before the
            // break because a blocker is itself attacked.
            if (!(empty & square_bb(f + 8 * r))) break;
            f += dir * df[l];
            r += dir * dr[l];
          }
        }
        EXPECT_EQ(line_attacks[s][index][l], expected) << s << " " << l;
        // Steps to the next subset of the mask and wraps to 0 after the full one: mask 1010 gives
        // 0000, 0010, 1000, 1010. An empty mask still gets one pass.
        empty = (empty - mask) & mask;
      } while (empty);
    }
  }
}

TEST(LineAttacks, EdgeCases) {
  const int a1 = sq("a1"), h1 = sq("h1");
  EXPECT_EQ(rook_attacks(a1, 0), (RANK_1 | FILE_A) & ~square_bb(a1));
  // The set passed here holds occupied squares, the reverse of `empty` above.
  EXPECT_EQ(line_attack(a1, LINE_FILE, squares({"a4"})), squares({"a2", "a3", "a4"}));
  EXPECT_EQ(line_mask[h1][LINE_DIAGONAL], 0u);
  EXPECT_EQ(line_attack(h1, LINE_DIAGONAL, 0), 0u);
  EXPECT_EQ(line_attack(h1, LINE_ANTIDIAGONAL, 0),
            squares({"g2", "f3", "e4", "d5", "c6", "b7", "a8"}));
}

TEST(LineKinds, SharedLines) {
  EXPECT_EQ(line_kind[sq("e4")][sq("e4")], NO_LINE);
  EXPECT_EQ(line_kind[sq("a1")][sq("h8")], LINE_DIAGONAL);
  EXPECT_EQ(line_kind[sq("h1")][sq("a8")], LINE_ANTIDIAGONAL);
  EXPECT_EQ(line_kind[sq("b1")][sq("c3")], NO_LINE);
  EXPECT_EQ(line_kind[sq("a3")][sq("h3")], LINE_RANK);
  EXPECT_EQ(line_kind[sq("c2")][sq("c7")], LINE_FILE);
}

TEST(StepAttacks, KnightKingPawn) {
  // Edge-file pawns have one target; a second would mean the shift wrapped round the board.
  EXPECT_EQ(pawn_attacks[sq("a2")][WHITE], squares({"b3"}));
  EXPECT_EQ(pawn_attacks[sq("h7")][BLACK], squares({"g6"}));
  EXPECT_EQ(pawn_attacks[sq("e1")][BLACK], 0u);  // defined on the first rank too
  EXPECT_EQ(knight_attacks[sq("a1")], squares({"b3", "c2"}));
  EXPECT_EQ(pop_count(knight_attacks[sq("e4")]), 8);
  EXPECT_EQ(king_attacks[sq("h8")], squares({"g8", "g7", "h7"}));
}

TEST(Zobrist, KeysFollowTheSeedAndDrawingOrder) {
  const uint64_t s0 = 0x92930cb295f24dabull;
  auto rotl = [](uint64_t x, int n) { return (x << n) | (x >> (64 - n)); };
  EXPECT_EQ(side_key, rotl(s0, 3) + rotl(s0, 5));
  // The second draw reads word 16 (both indexes stepped down from 0).
  const uint64_t s16 = 0x801600328b823ecbull;
  EXPECT_EQ(ep_key, rotl(s16, 3) + rotl(s16, 5));
  // All 786 keys are distinct.
  std::vector<uint64_t> keys = {side_key, ep_key};
  for (uint64_t k : castling_keys) keys.push_back(k);
  for (int c = 0; c < 2; ++c)
    for (int k = PAWN; k <= KING; ++k)
      for (int s = 0; s < 64; ++s) keys.push_back(piece_keys[c][k][s]);
  // Sorting puts equal keys side by side, which std::unique needs to detect them.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
  // 2 single keys, 16 castling keys and 2 * 6 * 64 = 768 piece keys.
  EXPECT_EQ(keys.size(), 786u);
}

TEST(PieceSquare, MirroredForBlackAndAsymmetricWhereExpected) {
  EXPECT_EQ(piece_square[WHITE][PAWN][sq("c7")], 15);
  EXPECT_EQ(piece_square[WHITE][PAWN][sq("f7")], 14);
  EXPECT_EQ(piece_square[WHITE][QUEEN][sq("d4")], 11);
  EXPECT_EQ(piece_square[WHITE][QUEEN][sq("c4")], 9);
  EXPECT_EQ(piece_square[WHITE][QUEEN][sq("c5")], 10);
  for (int k = PAWN; k <= KING; ++k)
    for (int s = 0; s < 64; ++s)
      EXPECT_EQ(piece_square[BLACK][k][s], piece_square[WHITE][k][s ^ 56]);
}
