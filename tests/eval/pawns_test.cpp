// Pawn-structure masks and the pawn cache.
#include <fstream>
#include <string>

#include "eval_fixture.h"
#include "support/run_engine.h"

namespace eval_testing {
namespace {

class PawnAnalysisTest : public EvalFixture {};

struct PawnCase {
  const char* name;
  const char* fen;
  Bitboard open_files, white_half_open, black_half_open;
  Bitboard white_passed, black_passed, white_weak, black_weak;
};

const PawnCase pawn_cases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 0, 0, 0, 0, 0},
    {"a2 and c2 alone", "7k/8/8/8/8/8/P1P5/7K w - - 0 1", files("bdefgh"), 0, files("ac"),
     squares({A2, C2}), 0, squares({A2, C2}), 0},
    {"e4 against d5: neither passed", "7k/8/8/3p4/4P3/8/8/7K w - - 0 1", files("abcfgh"),
     files("d"), files("e"), 0, 0, squares({E4}), squares({D5})},
    {"e4 against d4: both passed", "7k/8/8/8/3pP3/8/8/7K w - - 0 1", files("abcfgh"), files("d"),
     files("e"), squares({E4}), squares({D4}), squares({E4}), squares({D4})},
    {"e2 backward, d3 supported", "7k/8/8/8/8/3P4/4P3/7K w - - 0 1", files("abcfgh"), 0,
     files("de"), squares({D3, E2}), 0, squares({E2}), 0},
    // Black mirror of the case above: d6 stands behind e5 from black's side.
    {"d6 backward, e5 supported", "7k/8/3p4/4p3/8/8/8/7K w - - 0 1", files("abcfgh"), files("de"),
     0, 0, squares({D6, E5}), 0, squares({D6})},
    // A pawn on the a-file must not see h-file pawns as neighbours (and back).
    {"no wrap between the a- and h-files", "k7/7p/8/8/8/8/P7/K7 w - - 0 1", files("bcdefg"),
     files("h"), files("a"), squares({A2}), squares({H7}), squares({A2}), squares({H7})},
    // Doubled pawns facing an enemy pawn on their file: none is passed, and a
    // pawn on the same file gives no support.
    {"doubled and blocked", "7k/8/3p4/8/3P4/3P4/8/7K w - - 0 1", files("abcefgh"), 0, 0, 0, 0,
     squares({D3, D4}), squares({D6})},
    // Pawns that have gone past each other on adjacent files are both passed;
    // one rank less and each would stop the other.
    {"past each other", "7k/8/8/2P5/1p6/8/8/7K w - - 0 1", files("adefgh"), files("b"), files("c"),
     squares({C5}), squares({B4}), squares({C5}), squares({B4})},
    {"facing each other", "7k/8/8/1p6/2P5/8/8/7K w - - 0 1", files("adefgh"), files("b"),
     files("c"), 0, 0, squares({C4}), squares({B5})},
};

TEST_F(PawnAnalysisTest, MasksOfPawnStructures) {
  for (const PawnCase& c : pawn_cases) {
    SCOPED_TRACE(c.name);
    const PawnEntry& e = analyse_pawns(load(c.fen), stats, test_caches());
    EXPECT_EQ(e.key, pos.pawn_key);
    EXPECT_EQ(e.open_files, c.open_files);
    EXPECT_EQ(e.white_half_open, c.white_half_open);
    EXPECT_EQ(e.black_half_open, c.black_half_open);
    EXPECT_EQ(e.white_passed, c.white_passed);
    EXPECT_EQ(e.black_passed, c.black_passed);
    EXPECT_EQ(e.white_weak, c.white_weak);
    EXPECT_EQ(e.black_weak, c.black_weak);
  }
}

TEST_F(PawnAnalysisTest, StartContentOfBothCaches) {
  for (const EvalEntry& e : eval_cache(test_caches())) {
    ASSERT_EQ(e.key, 0u);
    ASSERT_EQ(e.score, EVAL_EMPTY);
  }
  for (const PawnEntry& e : pawn_cache(test_caches())) {
    ASSERT_EQ(e.key, 0u);
    ASSERT_EQ(e.open_files, ~Bitboard(0));
    ASSERT_EQ(e.white_half_open | e.black_half_open | e.white_passed | e.black_passed |
                  e.white_weak | e.black_weak,
              0u);
  }
}

TEST_F(PawnAnalysisTest, PawnlessPositionHitsTheStartEntry) {
  load("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  ASSERT_EQ(pos.pawn_key, 0u);
  const PawnEntry& e = analyse_pawns(pos, stats, test_caches());
  EXPECT_EQ(&e, &pawn_cache(test_caches())[0]);
  EXPECT_EQ(e.open_files, ~Bitboard(0));
  EXPECT_EQ(stats.pawn_eval_calls, 1u);
  EXPECT_EQ(stats.pawn_cache_hits, 1u);
}

TEST_F(PawnAnalysisTest, CacheAnswersBySameKeyAndRecomputesOtherwise) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const PawnEntry* first = &analyse_pawns(load(start), stats, test_caches());
  EXPECT_EQ(first, &pawn_cache(test_caches())[pos.pawn_key & 0xFFFF]);
  EXPECT_EQ(stats.pawn_cache_hits, 0u);

  // Other pieces and another side to move: same pawns, same entry.
  analyse_pawns(load("r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 2 2"), stats,
                test_caches());
  EXPECT_EQ(stats.pawn_eval_calls, 2u);
  EXPECT_EQ(stats.pawn_cache_hits, 1u);

  // The key alone decides: an entry that claims the key is trusted as it is.
  const uint64_t key = pos.pawn_key;
  pawn_cache(test_caches())[key & 0xFFFF].white_passed = 0x1234;
  EXPECT_EQ(analyse_pawns(pos, stats, test_caches()).white_passed, 0x1234u);
  EXPECT_EQ(stats.pawn_cache_hits, 2u);

  // A different key at the same index is recomputed and overwrites it.
  pawn_cache(test_caches())[key & 0xFFFF].key = key ^ 0x10000;
  const PawnEntry& e = analyse_pawns(pos, stats, test_caches());
  EXPECT_EQ(stats.pawn_cache_hits, 2u);
  EXPECT_EQ(e.key, key);
  EXPECT_EQ(e.white_passed, 0u);
}

// The masks from their definitions, pawn by pawn, for comparison with the
// shift-and-fill computation.
PawnEntry pawn_masks_by_definition(const Position& p) {
  PawnEntry e{};
  const Bitboard wp = p.pieces[WHITE][PAWN], bp = p.pieces[BLACK][PAWN];
  for (int f = 0; f < 8; ++f) {
    const Bitboard file = FILE_A << f;
    const bool w = wp & file, b = bp & file;
    if (!w && !b) e.open_files |= file;
    if (b && !w) e.white_half_open |= file;
    if (w && !b) e.black_half_open |= file;
  }
  for (int s = 0; s < 64; ++s) {
    const bool white = wp & square_bb(s), black = bp & square_bb(s);
    if (!white && !black) continue;
    bool passed = true, weak = true;
    for (int t = 0; t < 64; ++t) {
      const int df = file_of(t) - file_of(s), dr = rank_of(t) - rank_of(s);
      const int ahead = white ? dr : -dr;  // ranks in front of the pawn on s
      if ((white ? bp : wp) & square_bb(t)) {
        if ((df == 0 && ahead >= 0) || ((df == 1 || df == -1) && ahead > 0)) passed = false;
      }
      if ((white ? wp : bp) & square_bb(t)) {
        if ((df == 1 || df == -1) && ahead <= 0) weak = false;
      }
    }
    if (white) {
      if (passed) e.white_passed |= square_bb(s);
      if (weak) e.white_weak |= square_bb(s);
    } else {
      if (passed) e.black_passed |= square_bb(s);
      if (weak) e.black_weak |= square_bb(s);
    }
  }
  return e;
}

TEST_F(PawnAnalysisTest, MasksMatchTheirDefinitionsOnTestPositions) {
  std::ifstream in(test_data("standard.txt"));
  ASSERT_TRUE(in) << "standard.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    const std::string fen = line.substr(0, line.find(';'));
    if (fen.empty()) continue;
    SCOPED_TRACE(fen);
    const PawnEntry& got = analyse_pawns(load(fen.c_str()), stats, test_caches());
    const PawnEntry want = pawn_masks_by_definition(pos);
    EXPECT_EQ(got.open_files, want.open_files);
    EXPECT_EQ(got.white_half_open, want.white_half_open);
    EXPECT_EQ(got.black_half_open, want.black_half_open);
    EXPECT_EQ(got.white_passed, want.white_passed);
    EXPECT_EQ(got.black_passed, want.black_passed);
    EXPECT_EQ(got.white_weak, want.white_weak);
    EXPECT_EQ(got.black_weak, want.black_weak);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace eval_testing
