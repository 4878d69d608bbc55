// Static evaluation: exact scores of hand-worked positions, the bare-king
// rules, the early exit and the score cache with its counters.
#include "eval_fixture.h"

namespace eval_testing {
namespace {

class EvaluateTest : public EvalFixture {};

struct ScoreCase {
  const char* name;
  const char* fen;
  int32_t score;  // for the side to move
};

// Piece-square values used below (white's view; black reads s ^ 56):
// king e1 11, g1 9; pawn a2 8, b2 7, f2 7, g2 7, h2 8, e2 6, c3 9, e3 10, g3 6,
// d4 18, e4 18, a4 6, e6 15; knight b1 4, c1 6, e2 10, d2 10, c5 13;
// bishop c1 9, f1 9, c4 16; rook a1 10, d1 13, e1 13, c5 15, d4 16, d6 15;
// queen d1 7.
const ScoreCase bare_king_cases[] = {
    {"king against king", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
    {"king and knight", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 0},
    {"king and bishop", "4k3/8/8/8/8/8/8/4KB2 b - - 0 1", 0},
    {"king and two knights", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 0},
    {"black king and two knights", "1n2k1n1/8/8/8/8/8/8/4K3 w - - 0 1", 0},
    // m = -625; a8 is a light corner: -625 - 24 + 4 * 0 - 16 * 7.
    {"bishop f1 and knight, king a8", "K7/8/8/8/8/8/8/4kbn1 w - - 0 1", -761},
    {"bishop f1 and knight, king a8, black moves", "K7/8/8/8/8/8/8/4kbn1 b - - 0 1", 761},
    // Dark bishop c1: the distance to the a8-h1 diagonal counts, 0 on a8.
    {"bishop c1 and knight, king a8", "K7/8/8/8/8/8/8/2b1k1n1 w - - 0 1", -649},
    // Mirror: white light bishop and knight, black king a8 (diag distance 7).
    {"white bishop and knight, king a8", "k7/8/8/8/8/8/8/4KBN1 w - - 0 1", 761},
    // m = -630 with both bishops: 16 * (centrality - 6), 6 on e4, 0 on a1.
    {"two bishops, king e4", "8/8/8/8/4K3/8/8/2bbk3 w - - 0 1", -630},
    {"two bishops, king a1", "8/8/8/8/8/8/8/K1bbk3 w - - 0 1", -726},
    // Three bishops are not "exactly two": with a knight the corner rule.
    // m = -1255, king e4 in the centre: -1255 - 24 + 24 - 16 * |4 - 3|.
    {"three bishops and knight", "8/8/8/8/4K3/8/8/1bbbk1n1 w - - 0 1", -1271},
    // Rook against bare black king on h8: 520 + 16 * (6 - 0).
    {"rook, king h8", "7k/8/8/8/8/8/8/R3K3 w - - 0 1", 616},
    {"queen, king e5, black moves", "8/8/8/4k3/8/8/8/Q3K3 b - - 0 1", -950},
};

TEST_F(EvaluateTest, BareKingRules) {
  for (const ScoreCase& c : bare_king_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eval_wide(load(c.fen)), c.score);
  }
  // The rules need no pawn masks.
  EXPECT_EQ(stats.pawn_eval_calls, 0u);
}

// Each case lists the terms that do not vanish, white's view.
const ScoreCase full_cases[] = {
    // Everything cancels but the back-rank rooks: white 5 pieces between its
    // rooks (-10), black 6 with the queen (+12).
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2},
    {"start, black moves", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", -2},
    // 1.e4: pawn square +12; bishop f1 sees e2-a6 +10; back rank +2;
    // shelter white 20 - 10 - 5 + 8 = 13, black -40 + 10 + 5 - 8 = -33.
    {"after e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -4},
    // 1.e4 d5: squares and bishops cancel; back rank +2; both shelters 13.
    {"after e4 d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 2},
    // A single black pawn against the bare white king is no bare-king case.
    // m -100, squares 11 - 11 - 6, passed e7 -10.
    {"king against king and pawn", "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", -116},
    // m -210, squares 26 - 21, passed e6 +50, blocked by the knight -10.
    {"passed pawn blocked", "4k3/4n3/4P3/8/8/8/8/4K3 w - - 0 1", -165},
    {"passed pawn free", "4k3/3n4/4P3/8/8/8/8/4K3 w - - 0 1", -155},
    // Mirror: m 210, squares 21 - 26, passed d3 -50, blocked +10.
    {"black passed pawn blocked", "4k3/8/8/8/8/3p4/3N4/4K3 b - - 0 1", -165},
    // m 620, squares 28 - 11, passed e2 +10, rook behind it +10.
    {"rook behind passed pawn", "4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", 657},
    // m 620, squares 32 - 11, passed e3 +20; e2 is empty: no rook term.
    {"rook not behind passed pawn", "4k3/8/8/8/8/4P3/8/4R1K1 w - - 0 1", 661},
    // m 210, squares 30 - 21, rook d1 on an open file +16, rook for the
    // knight +100, black knight at home +10.
    {"rook against knight", "1n4k1/p7/8/8/8/8/P7/3R2K1 w - - 0 1", 345},
    {"rook against knight, mirrored", "3r2k1/p7/8/8/8/8/P7/1N4K1 b - - 0 1", 345},
    // m -100, squares 30 - 27, open file +16, rook for two knights -50,
    // two black knights at home +20.
    {"rook against two knights", "1nn3k1/p7/8/8/8/8/P7/3R2K1 w - - 0 1", -111},
    {"rook against two knights, mirrored", "3r2k1/p7/8/8/8/8/P7/1NN3K1 b - - 0 1", -111},
    // m -310, squares 18 - 40; c3 weak on a file without black pawns with a
    // black knight in front -30; d5 weak +15.
    {"weak pawns", "6k1/8/8/3p4/2n5/2P5/8/6K1 w - - 0 1", -347},
    // m -520, squares 18 - 42, black rook on the half-open c-file -8, c3
    // weak under the rook -30, the rook above the weak pawn -10, d5 +15.
    {"black rook on weak pawn", "6k1/8/8/3p4/2r5/2P5/8/6K1 w - - 0 1", -577},
    // m 520, squares 33 - 27, rook half-open +8, c3 -15, d5 +15, the white
    // rook above the black weak pawn d5 +10.
    {"white rook above weak pawn", "6k1/8/3R4/3p4/8/2P5/8/6K1 w - - 0 1", 544},
    // The rook below d5 only blocks it: d5 weak with a white piece in front
    // +30, no rook-on-weak-pawn term. m 520, squares 34 - 27, half-open +8,
    // c3 -15.
    {"white rook below weak pawn", "6k1/8/8/3p4/3R4/2P5/8/6K1 w - - 0 1", 550},
    // m -1170, squares 31 - 28, black rook on open a-file -16, three passed
    // pawns on rank 2 +30; shelter against queen and rook:
    // 40 - 10 - 40 + 4 * 6 = 14.
    {"king shelter", "r2qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1", -1139},
    {"king shelter, mirrored", "6k1/5ppp/8/8/8/8/8/R2QK3 b - - 0 1", -1139},
    // g-pawn on g3: squares 30 - 28, passed +40, shelter 20 - 10 - 40 + 24.
    {"king shelter with g3", "r2qk3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", -1150},
    // No queen for black: no shelter term. m -220, squares 31 - 21, -16, +30.
    {"no shelter without queen", "r3k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", -196},
    // m 315, squares 75 - 57, rooks on the open d-file cancel, bishop c4
    // sees nine squares without its own a2 pawn +18.
    {"bishop mobility", "3r2k1/1p3ppp/8/p7/2B5/8/PP3PPP/3R2K1 w - - 0 1", 351},
    // m 730, squares 37 - 11, passed a2 +10, bishop pair +10, two bishops
    // at home -20, mobility 7 + 7 squares +28.
    {"bishop pair", "4k3/8/8/8/8/8/P7/2B1KB2 w - - 0 1", 784},
};

TEST_F(EvaluateTest, FullEvaluationOfWorkedPositions) {
  for (const ScoreCase& c : full_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eval_wide(load(c.fen)), c.score);
  }
}

TEST_F(EvaluateTest, EarlyExitAnswersWithMaterialAndStoresNothing) {
  // Start position, material balance 0, full score 2.
  struct Window {
    int32_t alpha, beta, score;
  };
  const Window windows[] = {
      {316, 400, 0},    // 0 + 315 < 316
      {-400, -316, 0},  // 0 - 315 > -316
      {315, 400, 2},    // on the margin: full evaluation
      {-400, -315, 2},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.alpha);
    clear_eval_caches(test_caches());
    stats = SearchStats{};
    load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(evaluate(pos, w.alpha, w.beta, stats, test_caches()), w.score);
    EXPECT_EQ(stats.eval_calls, 1u);
    EXPECT_EQ(stats.eval_cache_hits, 0u);
    const EvalEntry& e = eval_cache(test_caches())[pos.hash_key & 0x3FFFF];
    const bool full = w.score != 0;
    EXPECT_EQ(stats.pawn_eval_calls, full ? 1u : 0u);
    EXPECT_EQ(e.key, full ? pos.hash_key : 0u);
    EXPECT_EQ(e.score, full ? 2 : EVAL_EMPTY);
  }

  // Material balance from the mover's side: black to move, a black rook
  // up, s = 520 answers a window far below it.
  load("r3k3/8/8/8/8/8/8/4K3 b - - 0 1");
  EXPECT_EQ(evaluate(pos, -100, 100, stats, test_caches()), 520);
  EXPECT_EQ(eval_cache(test_caches())[pos.hash_key & 0x3FFFF].score, EVAL_EMPTY);
}

TEST_F(EvaluateTest, CacheAnswersForTheSameKeyInTheMoversView) {
  load("3r2k1/1p3ppp/8/p7/2B5/8/PP3PPP/3R2K1 w - - 0 1");
  EXPECT_EQ(eval_wide(pos), 351);
  EXPECT_EQ(eval_wide(pos), 351);
  EXPECT_EQ(stats.eval_calls, 2u);
  EXPECT_EQ(stats.eval_cache_hits, 1u);
  EXPECT_EQ(stats.pawn_eval_calls, 1u);

  // The entry holds white's view; a stored score is returned turned for
  // black whatever position the key belongs to.
  EvalEntry& e = eval_cache(test_caches())[pos.hash_key & 0x3FFFF];
  EXPECT_EQ(e.key, pos.hash_key);
  EXPECT_EQ(e.score, 351);
  load("3r2k1/1p3ppp/8/p7/2B5/8/PP3PPP/3R2K1 b - - 0 1");
  eval_cache(test_caches())[pos.hash_key & 0x3FFFF] = EvalEntry{pos.hash_key, 1234};
  EXPECT_EQ(eval_wide(pos), -1234);
  EXPECT_EQ(stats.eval_cache_hits, 2u);

  // An entry with the key but the empty mark is no answer: computed, stored.
  eval_cache(test_caches())[pos.hash_key & 0x3FFFF] = EvalEntry{pos.hash_key, EVAL_EMPTY};
  EXPECT_EQ(eval_wide(pos), -351);
  EXPECT_EQ(stats.eval_cache_hits, 2u);
  EXPECT_EQ(eval_cache(test_caches())[pos.hash_key & 0x3FFFF].score, 351);

  // Another key at the same index is overwritten.
  eval_cache(test_caches())[pos.hash_key & 0x3FFFF] = EvalEntry{pos.hash_key ^ 0x40000, 77};
  EXPECT_EQ(eval_wide(pos), -351);
  EXPECT_EQ(stats.eval_cache_hits, 2u);
  EXPECT_EQ(eval_cache(test_caches())[pos.hash_key & 0x3FFFF].key, pos.hash_key);
}

TEST_F(EvaluateTest, BareKingScoresAreCachedToo) {
  load("K7/8/8/8/8/8/8/4kbn1 b - - 0 1");
  EXPECT_EQ(eval_wide(pos), 761);
  EXPECT_EQ(eval_cache(test_caches())[pos.hash_key & 0x3FFFF].score, -761);
  EXPECT_EQ(eval_wide(pos), 761);
  EXPECT_EQ(stats.eval_cache_hits, 1u);
}

}  // namespace
}  // namespace eval_testing
