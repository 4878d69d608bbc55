#include "search/records.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ReductionTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_reduction_tables(); }
};

TEST_F(ReductionTablesTest, KnownValues) {
  struct Case {
    int depth;
    int moves;
    int32_t scout;
    int32_t pv;
  };
  const Case cases[] = {
      {3, 16, 2, 1}, {5, 8, 2, 1}, {10, 4, 2, 1}, {20, 63, 8, 4}, {63, 63, 11, 5},
      {2, 10, 1, 0}, {3, 4, 1, 0}, {4, 3, 1, 0},  {8, 5, 2, 1},   {10, 10, 3, 1},
      {2, 2, 0, 0},  {3, 3, 0, 0}, {2, 63, 1, 0}, {1, 63, 0, 0},  {63, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scout_reductions[c.depth][c.moves], c.scout) << c.depth << "," << c.moves;
    EXPECT_EQ(pv_reductions[c.depth][c.moves], c.pv) << c.depth << "," << c.moves;
  }
}

TEST_F(ReductionTablesTest, ShapeOfTheTables) {
  for (int j = 0; j < 64; ++j) {
    EXPECT_EQ(pv_reductions[2][j], 0) << j;
    EXPECT_EQ(scout_reductions[1][j], 0) << j;
    EXPECT_EQ(scout_reductions[j][1], 0) << j;
    EXPECT_EQ(pv_reductions[1][j], 0) << j;
    EXPECT_EQ(pv_reductions[j][1], 0) << j;
  }
  // Symmetric in depth and move count, growing in both, and the pv table
  // never reduces more than the scout table.
  for (int i = 1; i < 64; ++i) {
    for (int j = 1; j < 64; ++j) {
      EXPECT_EQ(scout_reductions[i][j], scout_reductions[j][i]);
      EXPECT_EQ(pv_reductions[i][j], pv_reductions[j][i]);
      EXPECT_LE(pv_reductions[i][j], scout_reductions[i][j]);
      if (i > 1) {
        EXPECT_GE(scout_reductions[i][j], scout_reductions[i - 1][j]);
        EXPECT_GE(pv_reductions[i][j], pv_reductions[i - 1][j]);
      }
    }
  }
}

// The search state block is large (the move stack alone is 32 kB); keep it
// off the test's stack.
class UpdatePvTest : public ::testing::Test {
 protected:
  void SetUp() override { state_ = std::make_unique<SearchState>(); }
  Move* row(int ply) { return state_->ply_states[ply].pv; }
  std::unique_ptr<SearchState> state_;
};

constexpr Move M1 = encode_move(28, 12, 0, PAWN);
constexpr Move M2 = encode_move(36, 52, 0, PAWN);
constexpr Move M3 = encode_move(21, 6, 0, KNIGHT);
constexpr Move M4 = encode_move(42, 57, 0, KNIGHT);

TEST_F(UpdatePvTest, EmptyChildRowGivesTheMoveAlone) {
  row(3)[4] = M2;  // left over from an earlier line
  row(3)[5] = M3;
  row(4)[4] = 0;
  row(4)[5] = M4;  // beyond the end of the child row: not copied
  update_pv(*state_, 3, M1);
  EXPECT_EQ(row(3)[3], M1);
  EXPECT_EQ(row(3)[4], 0u);
  EXPECT_EQ(row(3)[5], M3);
}

TEST_F(UpdatePvTest, ChildLineIsCopiedThroughItsEnd) {
  row(1)[0] = M3;  // before the child's own ply: not part of its line
  row(1)[1] = M2;
  row(1)[2] = M3;
  row(1)[3] = 0;
  row(1)[4] = M1;
  row(0)[4] = M4;
  update_pv(*state_, 0, M4);
  const Move expected[] = {M4, M2, M3, 0, M4};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(row(0)[k], expected[k]) << k;
}

TEST_F(UpdatePvTest, FullLengthLinesStopAtTheLastIndex) {
  for (int k = 0; k < MAX_PLY; ++k) row(61)[k] = M3;  // no 0 entry at all
  update_pv(*state_, 60, M1);
  EXPECT_EQ(row(60)[60], M1);
  EXPECT_EQ(row(60)[61], M3);
  EXPECT_EQ(row(60)[62], M3);
  EXPECT_EQ(row(60)[63], M3);

  update_pv(*state_, MAX_PLY - 1, M2);  // the last ply has no child row
  EXPECT_EQ(row(MAX_PLY - 1)[MAX_PLY - 1], M2);
}

}  // namespace
