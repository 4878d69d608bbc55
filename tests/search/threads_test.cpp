// The parallel search from inside: the pool follows the thread count, a
// node limit counts the nodes of every thread, and the helpers leave the
// main thread's search as it was.
#include "search/threads.h"

#include "search/search_fixture.h"

namespace {

class ThreadsSearch : public SearchTest {
 protected:
  void TearDown() override { set_search_threads(engine().helpers, 1); }
};

}  // namespace

TEST_F(ThreadsSearch, PoolFollowsTheThreadCount) {
  for (int n : {1, 4, 2, 2, 5, 1, 3}) {
    EXPECT_EQ(set_search_threads(engine().helpers, n), n);
    EXPECT_EQ(search_threads(engine().helpers), n);
  }
  EXPECT_EQ(set_search_threads(engine().helpers, 0), 1);  // clamped: the front end checks the range
}

TEST_F(ThreadsSearch, NodeLimitCountsEveryThread) {
  set_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  ASSERT_EQ(set_search_threads(engine().helpers, 4), 4);
  constexpr uint32_t LIMIT = 400000;
  engine().limits.nodes = int32_t(LIMIT);
  engine().stop_flag = 0;
  ::testing::internal::CaptureStdout();
  run_search(engine());
  const std::vector<std::string> lines = split_lines(::testing::internal::GetCapturedStdout());
  SearchStats total = stats();
  add_helper_statistics(engine(), total);
  // All threads together reached the limit, within a few polls of each
  // thread. (How the sum splits between them is the scheduler's: on a loaded
  // machine the helpers may barely run.)
  EXPECT_GE(total.node_count, LIMIT);
  EXPECT_LT(total.node_count, LIMIT + 4 * 2 * (FINEST_INTERVAL_MASK + 1) + 20000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
}

TEST_F(ThreadsSearch, HelpersLeaveTheMainSearchsOwnRecordsAlone) {
  // The same search at one thread before and after a pool was used, from
  // the same fresh table: the same lines.
  const std::vector<std::string> before = search_to_depth(7);
  ASSERT_EQ(set_search_threads(engine().helpers, 4), 4);
  search_to_depth(6);
  ASSERT_EQ(set_search_threads(engine().helpers, 1), 1);
  ASSERT_EQ(tt_allocate(engine().table, 8), 1);
  clear_eval_caches(engine().caches);
  const std::vector<std::string> after = search_to_depth(7);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].rfind("info score ", 0) == 0)
      EXPECT_EQ(score_and_line(before[i]), score_and_line(after[i]));
    else
      EXPECT_EQ(before[i], after[i]);
  }
}

TEST_F(ThreadsSearch, AShortClockSearchesWithoutHelpers) {
  // A budget of a few ms: the helpers stay asleep and count nothing.
  ASSERT_EQ(set_search_threads(engine().helpers, 4), 4);
  engine().limits.wtime = 300;
  engine().limits.btime = 300;
  engine().stop_flag = 0;
  ::testing::internal::CaptureStdout();
  run_search(engine());
  ::testing::internal::GetCapturedStdout();
  SearchStats total = stats();
  add_helper_statistics(engine(), total);
  EXPECT_GT(stats().node_count, 0u);
  EXPECT_EQ(total.node_count, stats().node_count);
  // With time for them, they join.
  engine().limits = SearchLimits{};
  engine().limits.movetime = 200;
  engine().stop_flag = 0;
  ::testing::internal::CaptureStdout();
  run_search(engine());
  ::testing::internal::GetCapturedStdout();
  total = stats();
  add_helper_statistics(engine(), total);
  EXPECT_GT(total.node_count, stats().node_count);
}
