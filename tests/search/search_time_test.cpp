// The time budget of a search and the clock and node checks of the poll.
#include "frontend/search_lines.h"
#include "platform/platform.h"
#include "search/search_fixture.h"

TEST(TimeBudget, FromTheClockValues) {
  struct Case {
    SearchLimits limits;
    int side;
    int32_t budget;
    int32_t move_overhead = DEFAULT_MOVE_OVERHEAD_MS;
    int32_t slow_mover = DEFAULT_SLOW_MOVER;
  };
  auto clock = [](int32_t wtime, int32_t btime, int32_t winc, int32_t binc) {
    SearchLimits l{};
    l.wtime = wtime;
    l.btime = btime;
    l.winc = winc;
    l.binc = binc;
    return l;
  };
  auto with = [](SearchLimits l, int32_t SearchLimits::*field, int32_t value) {
    l.*field = value;
    return l;
  };
  const SearchLimits none{};
  const Case cases[] = {
      {clock(300000, 300000, 0, 0), WHITE, 4615},  // time / 65
      {clock(60000, 1, 1000, 0), WHITE, 1423},     // + increment / 2
      {clock(300000, 13000, 0, 0), BLACK, 200},    // the side to move's clock
      // 100 / 65 + 2000 / 2 would plan 1001 ms with 100 left: the budget
      // keeps back 60 ms and an eighth of the time left.
      {clock(0, 100, 0, 2000), BLACK, 28},
      {clock(-500, 300000, 0, 0), WHITE, 0},  // overstepped: stop at once
      {clock(10, 10, 0, 0), WHITE, 0},
      {with(clock(100000, 100000, 0, 0), &SearchLimits::movestogo, 100), WHITE, 1000},
      {with(clock(100000, 100000, 0, 0), &SearchLimits::movestogo, 10), WHITE, 1538},
      {with(none, &SearchLimits::movetime, 2500), WHITE, 2500},
      {with(clock(1000, 1000, 0, 0), &SearchLimits::movetime, 2500), WHITE, 815},
      {with(none, &SearchLimits::movetime, -20), WHITE, 0},
      {none, WHITE, 0},  // bare "go"
      {with(none, &SearchLimits::depth, 5), WHITE, UNLIMITED_TIME},
      {with(none, &SearchLimits::nodes, 5000), BLACK, UNLIMITED_TIME},
      {with(none, &SearchLimits::mate, 3), WHITE, UNLIMITED_TIME},
      {with(none, &SearchLimits::infinite, 1), WHITE, UNLIMITED_TIME},
      {with(clock(300000, 300000, 0, 0), &SearchLimits::depth, 5), WHITE, 4615},
      // Move Overhead replaces the 60 ms kept back; the plan itself stays.
      {clock(300000, 300000, 0, 0), WHITE, 4615, 5000},
      {clock(10000, 10000, 100, 100), BLACK, 203, 5000},
      {clock(0, 100, 0, 2000), BLACK, 88, 0},
      {clock(1500, 1500, 2000, 2000), WHITE, 313, 1000},
      // More overhead than time left: the 1 ms a short clock always gets.
      {clock(0, 3000, 0, 100), BLACK, 1, 5000},
      {clock(0, 3000, 0, 2000), BLACK, 1, 5000},
      {with(none, &SearchLimits::movetime, 2500), WHITE, 2500, 5000},  // movetime as given
      // Slow Mover scales the clock's plan, movestogo's too, never the cap or movetime.
      {clock(300000, 300000, 0, 0), WHITE, 13845, 60, 300},
      {clock(10000, 10000, 100, 100), BLACK, 101, 60, 50},
      {clock(300000, 300000, 0, 0), WHITE, 461, 60, 10},
      {with(clock(100000, 100000, 0, 0), &SearchLimits::movestogo, 10), WHITE, 15380, 60, 1000},
      {clock(3000, 3000, 1000, 1000), WHITE, 2565, 60, 1000},
      {clock(0, 100, 0, 2000), BLACK, 28, 60, 1000},
      {with(none, &SearchLimits::movetime, 2500), WHITE, 2500, 60, 1000},
      {with(none, &SearchLimits::depth, 5), WHITE, UNLIMITED_TIME, 60, 1000},
  };
  int i = 0;
  for (const Case& c : cases)
    EXPECT_EQ(compute_time_budget(c.limits, c.side, c.move_overhead, c.slow_mover), c.budget)
        << "case " << i++;
}

class PollTest : public SearchTest {
 protected:
  // A search that started `ago` ms back with the given budget, polled at
  // this count.
  bool poll_at(uint32_t count, int32_t ago, int32_t budget) {
    SearchState& s = engine().search;
    s.start_time = int32_t(precise_tick_count() - uint32_t(ago));
    s.time_budget = budget;
    s.stats.node_count = count;
    engine().stop_flag = 0;
    return poll_search(engine());
  }
  // The poll at this count of a search that starts now with the budget:
  // not spent unless the call itself outlasted the budget, which a loaded
  // machine may make it do; such a call is made again.
  bool poll_just_started(uint32_t count, int32_t budget) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const uint32_t before = precise_tick_count();
      const bool stopped = poll_at(count, 0, budget);
      if (int32_t(precise_tick_count() - before) <= budget) return stopped;
    }
    return true;
  }
};

TEST_F(PollTest, ClockIsReadEvery131072Nodes) {
  EXPECT_FALSE(poll_at(131071, 5000, 4615));  // no reading between the intervals
  EXPECT_FALSE(poll_at(131073, 5000, 4615));
  EXPECT_TRUE(poll_at(131072, 5000, 4615));
  EXPECT_EQ(engine().stop_flag, 1);
  EXPECT_GE(engine().search.elapsed, 5000);
  EXPECT_FALSE(poll_at(3 * 131072, 1000, 4615));
  EXPECT_EQ(engine().stop_flag, 0);
  EXPECT_TRUE(poll_at(131072, 1000, -5));  // a negative budget acts as 0
}

TEST_F(PollTest, ShortBudgetsReadTheClockMoreOften) {
  // The interval shrinks with the budget: 1024 moves below 50 ms, 4096
  // below 200 ms, 16384 below a second.
  struct Case {
    int32_t budget;
    uint32_t interval;
  };
  const Case cases[] = {{1, 1024}, {49, 1024}, {50, 4096}, {199, 4096}, {200, 16384}, {999, 16384}};
  for (const Case& c : cases) {
    EXPECT_FALSE(poll_at(c.interval / 2, 5000, c.budget)) << c.budget;
    EXPECT_FALSE(poll_at(c.interval + 1, 5000, c.budget)) << c.budget;
    EXPECT_TRUE(poll_at(c.interval, 5000, c.budget)) << c.budget;
    EXPECT_FALSE(poll_just_started(c.interval, c.budget)) << c.budget;  // not yet spent
  }
  EXPECT_FALSE(poll_at(16384, 5000, 1000));
  // The bare "go" (budget 0 without a clock) keeps the 131072 interval; a
  // clock that leaves a budget of 0 is read at the finest one.
  EXPECT_FALSE(poll_at(16384, 5000, 0));
  EXPECT_TRUE(poll_at(131072, 5000, 0));
  engine().limits.wtime = 10;
  EXPECT_TRUE(poll_at(1024, 5000, 0));
  engine().limits.wtime = 0;
  engine().limits.movetime = 1;
  EXPECT_TRUE(poll_at(1024, 5000, 1));
  engine().limits.movetime = 0;
}

TEST_F(PollTest, PonderAndInfiniteIgnoreTheClock) {
  engine().limits.infinite = 1;
  EXPECT_FALSE(poll_at(131072, 5000, 0));
  engine().limits.infinite = 0;
  engine().limits.ponder = 1;
  EXPECT_FALSE(poll_at(131072, 5000, 0));
  engine().limits.ponder = 0;
  // A stop from outside is seen at the next reading, whatever the flags.
  engine().limits.infinite = 1;
  engine().search.stats.node_count = 131072;
  engine().stop_flag = 1;
  EXPECT_TRUE(poll_search(engine()));
}

TEST_F(PollTest, NodeLimitStopsOnceReachedAfterTheFirstIteration) {
  engine().limits.nodes = 1000;
  engine().search.iteration_depth = 1;
  EXPECT_FALSE(poll_at(1000, 0, UNLIMITED_TIME));  // depth 1 always completes
  engine().search.iteration_depth = 2;
  EXPECT_FALSE(poll_at(999, 0, UNLIMITED_TIME));
  EXPECT_TRUE(poll_at(1000, 0, UNLIMITED_TIME));
  EXPECT_TRUE(poll_at(1001, 0, UNLIMITED_TIME));
}

// The front end's events, from its own thread, are seen at the finest
// interval whatever the clock's: each changes the search as its command says.
TEST_F(PollTest, EventsAreSeenAtTheNextFinestReading) {
  struct Case {
    const char* name;
    int32_t ponder, infinite;
    uint32_t event;
    bool stops;
    int32_t ponder_after, infinite_after;
  } cases[] = {
      {"stop ends a waiting search", 0, 1, SIGNAL_STOP, true, 0, 0},
      {"stop ends a ponder search", 1, 0, SIGNAL_STOP, true, 0, 0},
      {"quit ends any", 0, 0, SIGNAL_QUIT, true, 0, 0},
      {"ucinewgame ends the iterations only", 1, 0, SIGNAL_HALT, true, 1, 0},
      {"the end of input ends a waiting search", 0, 1, SIGNAL_INPUT_END, true, 0, 0},
      {"the end of input leaves a timed one", 0, 0, SIGNAL_INPUT_END, false, 0, 0},
      {"ponderhit starts the clock", 1, 0, SIGNAL_PONDERHIT, false, 0, 0},
  };
  uint32_t hit = 0, before = 0, after = 0;  // ticks of the last case
  for (const Case& c : cases) {
    engine().limits.ponder = c.ponder;
    engine().limits.infinite = c.infinite;
    engine().signals.events = 0;
    engine().signals_seen = 0;
    EXPECT_FALSE(poll_at(1024, 0, 1000000)) << c.name;
    hit = precise_tick_count() - 700;
    engine().signals.ponderhit_tick = hit;
    send_signal(engine().signals, c.event);
    EXPECT_FALSE(poll_at(1023, 0, 1000000)) << c.name;  // between two readings
    before = precise_tick_count();
    EXPECT_EQ(poll_at(1024, 2000, 1000000), c.stops) << c.name;
    after = precise_tick_count();
    EXPECT_EQ(engine().limits.ponder, c.ponder_after) << c.name;
    EXPECT_EQ(engine().limits.infinite, c.infinite_after) << c.name;
    EXPECT_FALSE(take_signals(engine())) << c.name;  // each event acts once
  }
  // At "ponderhit" the clock restarts from its tick; the ms pondered count
  // for the node rate only: from the start, 2000 ms before the poll, to the
  // tick, 700 ms before the event was sent. However long the machine paused
  // the test, the poll fell between `before` and `after`.
  const SearchState& s = engine().search;
  EXPECT_EQ(uint32_t(s.start_time), hit);
  EXPECT_GE(s.ponder_time, int32_t(hit + 2000 - after));
  EXPECT_LE(s.ponder_time, int32_t(hit + 2000 - before));
  engine().signals.events = 0;
  engine().signals_seen = 0;
}

TEST_F(PollTest, StatisticsLines) {
  SearchStats& s = stats();
  s = SearchStats{};
  s.node_count = 100000000;
  s.tt_hits = 60000000;
  s.tt_moves = 1000;
  s.eval_calls = 3;
  s.eval_cache_hits = 2;
  s.null_tries = 0;
  s.quiescence_nodes = 4000000000u;  // large counters print unsigned
  ::testing::internal::CaptureStdout();
  print_statistics(stats());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "info string Transposition Table: [Hits 60000000 (60%) | Moves 1000 (0%) | IID calls: "
            "0 (0%)]\n"
            "info string Evaluation:          [Calls 3 | Cache hits 2 (66%)]\n"
            "info string Pawn evaluation:     [Calls 0 | Cache hits 0 (0%)]\n"
            "info string Null move:           [Tries 0 | Cutoffs 0 (0%) | Mate 0 (0%)]\n"
            "info string Reductions:          [LMR 0 (0%) | Futility 0 (0%) | Razoring 0 (0%)]\n"
            "info string Quiescence Nodes: 4000000000 (4000%)\n"
            "info string Cutoff rate:          [0.00]\n");
  s.cutoffs = 4;
  s.cutoff_move_sum = 7;
  ::testing::internal::CaptureStdout();
  print_statistics(stats());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("info string Cutoff rate:          [1.75]\n"), std::string::npos) << out;
}
