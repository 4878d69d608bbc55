#include "search/tt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Keys sharing the low 14 bits land in the same bucket of a 1 MB table
// (16,384 buckets); the high bits tell the positions apart.
constexpr uint64_t BUCKET_BITS = 0x2A5;
// The low 14 bits stay 0x2A5 for small n, and adding 1 gives even n = 0 a high bit: it yields
// 0x100000002A5. A test can therefore hold more keys than the bucket has entries.
uint64_t key_in_bucket(int n) { return BUCKET_BITS | (uint64_t(n + 1) << 40); }

// The destination square comes first and the origin second, counted from a1 = 0: 28 is e4 and 12
// is e2.
constexpr Move MOVE_A = encode_move(28, 12, 0, PAWN);   // e2e4
constexpr Move MOVE_B = encode_move(21, 6, 0, KNIGHT);  // g1f3
constexpr Move MOVE_C = encode_move(35, 28, PAWN, QUEEN);

class TranspositionTableTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may rely on a usable
  // table.
  void SetUp() override { ASSERT_EQ(tt_allocate(tt_, 1), 1); }

  // Probe with an open window; returns the result and fills score and move.
  int probe(uint64_t key, int depth, int ply, int32_t& score, Move& move) {
    // The score argument works both ways: it carries alpha in and receives the stored score on an
    // exact hit.
    score = -32767;
    return tt_probe(tt_, key, score, 32767, ply, depth, move);
  }
  // Sees only entries stored with BOUND_EXACT, since a bound cannot give TT_EXACT. Tests that rely
  // on it must store exact scores; depth 0 then accepts an entry of whatever depth those tests
  // use.
  bool present(uint64_t key) {
    int32_t score = 0;
    Move move = 0;
    return probe(key, 0, 0, score, move) == TT_EXACT;
  }

  TranspositionTable tt_;
};

TEST(TranspositionTableSize, BucketCountsRoundUpToPowersOfTwo) {
  struct Case {
    int mb;
    uint64_t buckets;
  };
  // One MB holds 16,384 buckets, so 100 MB asks for 1,638,400 and rounds up to 2,097,152 (2^21).
  // 4097 MB is just past 2^26 buckets and doubles to 2^27, the same count as 8192 MB, the largest
  // size accepted. Zero, negative and larger sizes give no buckets.
  const Case cases[] = {
      {1, 16384},        {2, 32768},     {3, 65536},
      {100, 2097152},    {256, 4194304}, {4097, uint64_t(1) << 27},
      {8192, 134217728}, {0, 0},         {-5, 0},
      {8193, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tt_buckets_for_mb(c.mb), c.buckets) << "mb " << c.mb;
}

TEST_F(TranspositionTableTest, AllocationGivesTheComputedCountAndAnEmptyTable) {
  // Leaves an entry and a non-zero generation behind, so the checks can tell what a reallocation
  // drops from what it keeps.
  tt_store(tt_, key_in_bucket(0), 0, 3, BOUND_EXACT, 42, MOVE_A);
  tt_.generation = 7;
  ASSERT_EQ(tt_allocate(tt_, 100), 1);
  EXPECT_EQ(tt_.bucket_count, 2097152u);
  EXPECT_EQ(tt_filled_entries(tt_), 0u);
  EXPECT_EQ(tt_.generation, 7u);  // reallocation leaves the search generation alone
  EXPECT_FALSE(present(key_in_bucket(0)));
  EXPECT_EQ(tt_lookup_move(tt_, key_in_bucket(0)), 0u);

  ASSERT_EQ(tt_allocate(tt_, 1), 1);
  EXPECT_EQ(tt_.bucket_count, 16384u);
}

TEST_F(TranspositionTableTest, BoundsAnswerAgainstTheWindow) {
  struct Case {
    int bound;
    int stored_depth;
    int32_t stored_score;
    int probe_depth;
    int32_t alpha;
    int32_t beta;
    int expected;
  };
  // With enough depth, a lower bound answers when its score reaches beta and an upper bound when
  // its score is at most alpha. An upper bound that misses alpha but lies below beta still advises
  // against the null move, provided its depth is at most the probed depth + 3. So a score of -40
  // in the window -41..100 gives TT_AVOID_NULL, while with beta -40 it gives TT_MISS.
  const Case cases[] = {
      {BOUND_EXACT, 5, 37, 5, -100, 100, TT_EXACT},
      {BOUND_EXACT, 5, 37, 3, 200, 300, TT_EXACT},  // exact ignores the window
      {BOUND_EXACT, 5, 37, 6, -100, 100, TT_MISS},  // too shallow
      {BOUND_LOWER, 5, 120, 5, 0, 120, TT_FAIL_HIGH},
      {BOUND_LOWER, 5, 120, 5, 0, 121, TT_MISS},
      {BOUND_LOWER, 2, 120, 4, 0, 200, TT_MISS},  // lower bounds never forbid the null move
      {BOUND_UPPER, 5, -40, 5, -40, 100, TT_FAIL_LOW},
      {BOUND_UPPER, 5, -40, 5, -41, 100, TT_AVOID_NULL},
      {BOUND_UPPER, 5, -40, 5, -41, -40, TT_MISS},
      {BOUND_UPPER, 4, 10, 6, 0, 50, TT_AVOID_NULL},
      {BOUND_UPPER, 4, 10, 6, 0, 10, TT_MISS},
      {BOUND_UPPER, 9, 10, 6, 0, 50, TT_AVOID_NULL},  // depth + 3 still counts
      {BOUND_UPPER, 10, 10, 6, 0, 50, TT_MISS},       // deeper than that it does not
      {BOUND_UPPER, 10, 10, 6, 10, 50, TT_FAIL_LOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "bound " << c.bound << " depth " << c.stored_depth << " probed at "
                 << c.probe_depth << " window " << c.alpha << ".." << c.beta);
    ASSERT_EQ(tt_allocate(tt_, 1), 1);
    const uint64_t key = key_in_bucket(3);
    tt_store(tt_, key, 0, c.stored_depth, c.bound, c.stored_score, MOVE_B);
    int32_t score = c.alpha;
    Move move = 0;
    EXPECT_EQ(tt_probe(tt_, key, score, c.beta, 0, c.probe_depth, move), c.expected);
    EXPECT_EQ(move, MOVE_B);  // the move comes back whatever the answer
    // Only an exact answer writes the score; for every other result the caller's alpha must
    // survive.
    EXPECT_EQ(score, c.expected == TT_EXACT ? c.stored_score : c.alpha);
  }
}

TEST_F(TranspositionTableTest, UnknownPositionsMissWithoutAMove) {
  tt_store(tt_, key_in_bucket(0), 0, 4, BOUND_EXACT, 1, MOVE_A);
  int32_t score = 5;
  // Starts as a real move, so the zero expected below must have been written by the probe.
  Move move = MOVE_C;
  // This key shares the bucket with the stored one, so the miss has to come from comparing keys
  // and not from finding an empty bucket.
  EXPECT_EQ(tt_probe(tt_, key_in_bucket(1), score, 10, 0, 0, move), TT_MISS);
  EXPECT_EQ(move, 0u);
  EXPECT_EQ(score, 5);
  EXPECT_EQ(tt_lookup_move(tt_, key_in_bucket(1)), 0u);
  // Same bucket index in a larger table is a different bucket.
  EXPECT_EQ(tt_lookup_move(tt_, key_in_bucket(0) ^ (uint64_t(1) << 20)), 0u);
}

TEST_F(TranspositionTableTest, SamePositionIsOverwrittenEvenByAShallowerResult) {
  const uint64_t key = key_in_bucket(0);
  tt_store(tt_, key, 0, 12, BOUND_LOWER, 300, MOVE_A);
  tt_store(tt_, key, 0, 2, BOUND_EXACT, -15, MOVE_B);
  // The second store took over the position's own entry although three others were empty; two
  // entries for one key would make lookups ambiguous.
  EXPECT_EQ(tt_filled_entries(tt_), 1u);

  int32_t score = 0;
  Move move = 0;
  EXPECT_EQ(probe(key, 2, 0, score, move), TT_EXACT);
  EXPECT_EQ(score, -15);
  EXPECT_EQ(move, MOVE_B);
  EXPECT_EQ(probe(key, 3, 0, score, move), TT_MISS);  // the depth 12 result is gone
}

TEST_F(TranspositionTableTest, StoreWithoutMoveKeepsOnlyTheSamePositionsMove) {
  const uint64_t key = key_in_bucket(0);
  tt_store(tt_, key, 0, 6, BOUND_LOWER, 50, MOVE_C);
  // Move 0 stands for no move. The new depth and bound replace the old ones, but the move already
  // known for this key stays.
  tt_store(tt_, key, 0, 3, BOUND_UPPER, -20, 0);
  EXPECT_EQ(tt_lookup_move(tt_, key), MOVE_C);

  // Fill the bucket with other positions carrying moves, from an earlier
  // search, then let a move-less store take one of them over.
  for (int i = 1; i < 4; ++i) tt_store(tt_, key_in_bucket(i), 0, 6, BOUND_EXACT, 0, MOVE_A);
  // Now all four entries belong to an earlier search, and the shallowest is key 0 at depth 3,
  // which holds MOVE_C. The newcomer takes that entry, so a move carried over by mistake would
  // show up as MOVE_C.
  tt_new_search(tt_);
  const uint64_t newcomer = key_in_bucket(9);
  tt_store(tt_, newcomer, 0, 1, BOUND_EXACT, 0, 0);
  int32_t score = 0;
  Move move = MOVE_B;
  EXPECT_EQ(probe(newcomer, 1, 0, score, move), TT_EXACT);
  EXPECT_EQ(move, 0u);
  EXPECT_EQ(tt_lookup_move(tt_, newcomer), 0u);
}

TEST_F(TranspositionTableTest, ReplacementPrefersShallowEntriesOfEarlierSearches) {
  struct Filler {
    uint32_t generation;
    int depth;
  };
  struct Case {
    const char* name;
    Filler fill[4];
    uint32_t generation_now;
    int replaced;
  };
  // Entries of other generations go first, then the shallowest, then the lowest index. In the
  // third case entries 0 and 2 are from generation 3 while the search is at 5; depth 3 is less
  // than 6, so entry 2 goes although entry 1 has only depth 1.
  const Case cases[] = {
      {"all earlier, first of the two shallowest", {{0, 5}, {0, 2}, {0, 7}, {0, 2}}, 1, 1},
      {"all current, first of the two shallowest", {{1, 5}, {1, 2}, {1, 7}, {1, 2}}, 1, 1},
      {"earlier search beats a shallower current entry", {{3, 6}, {5, 1}, {3, 3}, {5, 2}}, 5, 2},
      {"any other generation counts as earlier", {{5, 1}, {12, 8}, {5, 0}, {4, 9}}, 5, 1},
      {"depth 0 entries of an earlier search", {{2, 4}, {2, 0}, {9, 0}, {2, 0}}, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(tt_allocate(tt_, 1), 1);
    for (int i = 0; i < 4; ++i) {
      // Setting the generation before each store stamps every entry with its own, in combinations
      // that successive searches would not readily produce.
      tt_.generation = c.fill[i].generation;
      tt_store(tt_, key_in_bucket(i), 0, c.fill[i].depth, BOUND_EXACT, i, MOVE_A);
    }
    // Confirms that no filler displaced another; otherwise the index of the replaced entry would
    // mean nothing.
    EXPECT_EQ(tt_filled_entries(tt_), 4u);
    tt_.generation = c.generation_now;
    tt_store(tt_, key_in_bucket(7), 0, 3, BOUND_EXACT, 99, MOVE_B);
    EXPECT_EQ(tt_filled_entries(tt_), 4u);  // taking an entry over fills nothing new
    EXPECT_TRUE(present(key_in_bucket(7)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(present(key_in_bucket(i)), i != c.replaced) << i;
  }
}

TEST_F(TranspositionTableTest, MateScoresCountFromTheStoringNode) {
  struct Case {
    int32_t score;
    int store_ply;
    int32_t stored;  // as read at ply 0
    int probe_ply;
    int32_t read;
  };
  const Case cases[] = {
      {32759, 5, 32764, 2, 32762},
      {-32759, 5, -32764, 2, -32762},
      // The threshold itself counts as a mate, as everywhere; one below does not.
      {32703, 9, 32712, 4, 32708},
      {-32703, 9, -32712, 4, -32708},
      {32702, 9, 32702, 4, 32702},
      {-32702, 9, -32702, 4, -32702},
      {32704, 1, 32705, 1, 32704},
      {-32704, 1, -32705, 1, -32704},
      {32767 - 12, 12, 32767, 7, 32760},
      {1234, 30, 1234, 3, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.score << " stored at ply " << c.store_ply);
    const uint64_t key = key_in_bucket(2);
    tt_store(tt_, key, c.store_ply, 8, BOUND_EXACT, c.score, MOVE_A);
    int32_t score = 0;
    Move move = 0;
    ASSERT_EQ(probe(key, 8, 0, score, move), TT_EXACT);
    EXPECT_EQ(score, c.stored);
    ASSERT_EQ(probe(key, 8, c.probe_ply, score, move), TT_EXACT);
    EXPECT_EQ(score, c.read);
  }
}

TEST_F(TranspositionTableTest, UsedCountsEachEntryOnce) {
  for (int round = 0; round < 3; ++round) {
    // Six keys contend for four entries over three rounds, so most of the 18 stores replace
    // something. The bucket must still count 4, and the neighbouring one brings the total to 5.
    for (int i = 0; i < 6; ++i) tt_store(tt_, key_in_bucket(i), 0, round, BOUND_LOWER, 0, 0);
  }
  tt_store(tt_, BUCKET_BITS + 1, 0, 1, BOUND_LOWER, 0, 0);  // the neighbouring bucket
  EXPECT_EQ(tt_filled_entries(tt_), 5u);
}

// Threads in slots of their own (the last slot among them) fill disjoint
// buckets at once: their counts add up to every entry filled, "hashfull"
// reads the sum, and a clear or a new allocation empties every slot. Named
// for the thread tests, which the ThreadSanitizer build runs.
using ThreadsTable = TranspositionTableTest;
TEST_F(ThreadsTable, FillsCountedPerThreadAddUp) {
  constexpr int SLOTS[] = {0, 1, 7, TT_THREAD_SLOTS - 1};
  constexpr int BUCKETS_EACH = 1024;  // a quarter of the 1 MB table
  const auto fill = [this](int slot, int first_bucket) {
    // Runs on the worker thread itself, before its first store, so that its fills are counted in
    // the slot chosen for it.
    tt_set_thread_slot(slot);
    for (int b = first_bucket; b < first_bucket + BUCKETS_EACH; ++b) {
      for (int i = 0; i < 4; ++i) {
        // The bucket number fills the low bits and i + 1 the high ones, which gives four distinct
        // keys and so fills each bucket completely.
        tt_store(tt_, uint64_t(b) | uint64_t(i + 1) << 40, 0, 1, BOUND_EXACT, 0, MOVE_A);
      }
    }
  };
  // The first pass ends with a clear and the second with a new allocation; the second also shows
  // that counting starts afresh after a clear.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(fill, SLOTS[t], t * BUCKETS_EACH);
    for (std::thread& t : threads) t.join();
    // The four workers fill 4,096 of the 16,384 buckets, or 16,384 of 65,536 entries. That quarter
    // reads as 250 because hashfull is in thousandths.
    EXPECT_EQ(tt_filled_entries(tt_), 4u * 4 * BUCKETS_EACH);
    EXPECT_EQ(tt_.filled[TT_THREAD_SLOTS - 1].count, 4u * BUCKETS_EACH);
    EXPECT_DOUBLE_EQ(tt_hashfull(tt_), 250.0);
    if (pass == 0) {
      tt_clear(tt_);
    } else {
      ASSERT_EQ(tt_allocate(tt_, 1), 1);
    }
    EXPECT_EQ(tt_filled_entries(tt_), 0u);
    EXPECT_EQ(tt_hashfull(tt_), 0.0);
    EXPECT_FALSE(present(uint64_t(5) | uint64_t(1) << 40));
  }
}

// Threads that store the same positions at the same moment race for the same
// empty entries: each entry still counts once, so the count is the entries
// that hold something and "hashfull" never passes 1000, read while they
// race or after. Five positions a bucket overfill the table.
TEST_F(ThreadsTable, RacingFillsOfTheSameEntriesCountEachOnce) {
  constexpr int THREADS = 8;
  constexpr uint64_t BUCKETS = 16384;  // the 1 MB table
  std::atomic<int> waiting{THREADS};
  std::atomic<bool> done{false};
  const auto fill = [&](int slot) {
    tt_set_thread_slot(slot);
    waiting.fetch_sub(1);
    while (waiting.load() > 0) {
    }
    for (uint64_t n = 1; n <= 5; ++n)
      for (uint64_t b = 0; b < BUCKETS; ++b)
        tt_store(tt_, b | n << 40, 0, 1, BOUND_EXACT, 0, MOVE_A);
  };
  double highest = 0;
  std::thread reader([&] {
    while (!done.load()) highest = std::max(highest, tt_hashfull(tt_));
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) threads.emplace_back(fill, t);
  for (std::thread& t : threads) t.join();
  done.store(true);
  reader.join();
  uint64_t holding = 0;
  for (uint64_t b = 0; b < BUCKETS; ++b)
    for (const TTEntry& e : tt_.buckets[b].entries) holding += e.data != 0;
  EXPECT_EQ(holding, 4 * BUCKETS);
  EXPECT_EQ(tt_filled_entries(tt_), holding);
  EXPECT_DOUBLE_EQ(tt_hashfull(tt_), 1000.0);
  EXPECT_LE(highest, 1000.0);
}

TEST_F(TranspositionTableTest, LookupMoveIgnoresDepthAndBound) {
  // Depth 1 with an upper bound and depth 0 with a lower one: neither would give an exact answer
  // to a probe, yet both moves must be available for move ordering.
  tt_store(tt_, key_in_bucket(0), 0, 1, BOUND_UPPER, -5, MOVE_A);
  tt_store(tt_, key_in_bucket(1), 0, 0, BOUND_LOWER, 5, MOVE_C);
  EXPECT_EQ(tt_lookup_move(tt_, key_in_bucket(0)), MOVE_A);
  EXPECT_EQ(tt_lookup_move(tt_, key_in_bucket(1)), MOVE_C);
}

TEST_F(TranspositionTableTest, GenerationWrapsAfterSixteenSearches) {
  // Generations stay within 0 to 15. Replacement tests for a different generation, not a smaller
  // one, so entries of generation 15 still count as earlier once it wraps to 0.
  tt_.generation = 14;
  tt_new_search(tt_);
  EXPECT_EQ(tt_.generation, 15u);
  tt_new_search(tt_);
  EXPECT_EQ(tt_.generation, 0u);
}

TEST_F(TranspositionTableTest, WithoutATableNothingIsRemembered) {
  // Size 0 gives up the fixture's table and returns 0. Stores and probes must then be harmless,
  // with the move cleared and the score untouched.
  EXPECT_EQ(tt_allocate(tt_, 0), 0);
  EXPECT_EQ(tt_.bucket_count, 0u);
  EXPECT_EQ(tt_filled_entries(tt_), 0u);
  const uint64_t key = key_in_bucket(0);
  tt_store(tt_, key, 0, 5, BOUND_EXACT, 10, MOVE_A);
  EXPECT_EQ(tt_filled_entries(tt_), 0u);
  int32_t score = -3;
  Move move = MOVE_B;
  EXPECT_EQ(tt_probe(tt_, key, score, 3, 0, 0, move), TT_MISS);
  EXPECT_EQ(move, 0u);
  EXPECT_EQ(score, -3);
  EXPECT_EQ(tt_lookup_move(tt_, key), 0u);
  // An empty bucket 0 must not be mistaken for storage.
  EXPECT_EQ(tt_probe(tt_, 0, score, 3, 0, 0, move), TT_MISS);

  // A refused size also leaves no table, and a later valid allocation must make storing work
  // again.
  ASSERT_EQ(tt_allocate(tt_, 8193), 0);
  EXPECT_EQ(tt_.bucket_count, 0u);
  ASSERT_EQ(tt_allocate(tt_, 1), 1);
  tt_store(tt_, key, 0, 5, BOUND_EXACT, 10, MOVE_A);
  EXPECT_TRUE(present(key));
}

}  // namespace
