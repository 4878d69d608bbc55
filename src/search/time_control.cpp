// The search clock, the front end's events during the search and the
// progress figures.
#include "search/time_control.h"

#include "platform/platform.h"
#include "search/helpers.h"
#include "search/tt.h"

namespace {

// The clock is read once per 131072 counted moves and the progress line
// sent once per 524288, so that neither shows in the node rate. Short
// budgets read the clock more often, in step with the budget: at some
// millions of moves a second, 131072 moves take tens of ms, far too coarse
// beside a budget of a few ms. The finest interval (FINEST_INTERVAL_MASK,
// 1024 moves) is a fraction of a millisecond; the front end's events are
// looked at there, one atomic load.
constexpr uint32_t CLOCK_INTERVAL_MASK = 131071;
constexpr uint32_t PROGRESS_INTERVAL_MASK = 524287;

struct ShortBudget {
  int32_t below;  // ms
  uint32_t mask;
};
constexpr ShortBudget SHORT_BUDGETS[] = {
    {50, FINEST_INTERVAL_MASK},
    {200, 4095},
    {1000, 16383},
};

// Clock values on the "go" line (a side's time or increment).
bool clock_given(const SearchLimits& limits) {
  return limits.wtime != 0 || limits.btime != 0 || limits.winc != 0 || limits.binc != 0;
}

// The reading interval of a search with this budget; a bare "go" (budget 0
// without a clock or movetime) keeps the long one and so searches until its
// first regular reading.
uint32_t clock_interval_mask(int32_t budget, const SearchLimits& limits) {
  const bool timed = budget > 0 || limits.movetime != 0 || clock_given(limits);
  if (!timed || budget == UNLIMITED_TIME) return CLOCK_INTERVAL_MASK;
  for (const ShortBudget& s : SHORT_BUDGETS)
    if (budget < s.below) return s.mask;
  return CLOCK_INTERVAL_MASK;
}

// Part of the clock kept back for the time between two clock readings and
// for the reply to reach the interface (the Move Overhead option's ms).
int64_t safety_margin(int32_t time_left, int32_t move_overhead) {
  return int64_t(move_overhead) + time_left / 8;
}

}  // namespace

int32_t compute_time_budget(const SearchLimits& limits, int side, int32_t move_overhead,
                            int32_t slow_mover) {
  const int32_t time_left = side == WHITE ? limits.wtime : limits.btime;
  const int32_t increment = side == WHITE ? limits.winc : limits.binc;
  const bool clocked = clock_given(limits);
  int64_t budget;
  if (limits.movetime != 0) {
    budget = limits.movetime;
  } else if (clocked) {
    budget = time_left / 65 + increment / 2;
    // Moves to the next time control may only shorten the plan.
    if (limits.movestogo > 0) {
      const int64_t per_move = time_left / limits.movestogo + increment / 2;
      if (per_move < budget) budget = per_move;
    }
    budget = budget * slow_mover / 100;
  } else if (limits.depth > 0 || limits.nodes > 0 || limits.mate > 0 || limits.infinite) {
    return UNLIMITED_TIME;
  } else {
    // A bare "go": the search ends at its first clock reading.
    return 0;
  }
  if (clocked) {
    int64_t cap = int64_t(time_left) - safety_margin(time_left, move_overhead);
    if (cap < 1) cap = 1;
    if (budget > cap) budget = cap;
  }
  if (budget < 0) budget = 0;
  if (budget > UNLIMITED_TIME) budget = UNLIMITED_TIME;
  return int32_t(budget);
}

void send_signal(SearchSignals& signals, uint32_t event) {
  {
    std::lock_guard<std::mutex> lock(signals.mutex);
    signals.events.fetch_or(event, std::memory_order_release);
  }
  signals.arrived.notify_all();
}

bool take_signals(SearchSession& session) {
  const uint32_t events = session.signals.events.load(std::memory_order_acquire);
  const uint32_t fresh = events & ~session.signals_seen;
  if (fresh == 0) return false;
  session.signals_seen = events;
  SearchLimits& limits = session.limits;
  if (fresh & SIGNAL_PONDERHIT) {
    // The engine's own clock starts at "ponderhit"; the time spent
    // pondering still counts for the node rate.
    SearchState& s = session.search;
    const uint32_t tick = session.signals.ponderhit_tick.load(std::memory_order_relaxed);
    s.ponder_time = int32_t(tick - uint32_t(s.start_time));
    s.elapsed = int32_t(precise_tick_count() - tick);
    s.start_time = int32_t(tick);
    limits.ponder = 0;
  }
  // Without input nobody can send "stop": a search waiting for it ends.
  if ((fresh & (SIGNAL_STOP | SIGNAL_QUIT)) ||
      ((fresh & SIGNAL_INPUT_END) && awaits_signal(limits))) {
    limits.ponder = 0;
    limits.infinite = 0;
    session.stop_flag = 1;
  }
  if (fresh & SIGNAL_HALT) session.stop_flag = 1;
  return true;
}

bool poll_search_now(SearchSession& session) {
  SearchState& search = session.search;
  const uint32_t n = search.stats.node_count;
  const uint32_t node_limit = poll_node_limit(session);
  if (session.role.helper) return poll_helper(session);
  // The nodes of every thread of the search count against "go nodes".
  const uint32_t counted = n + helper_nodes(session);
  if (session.limits.nodes > 0) publish_main_nodes(session, n);
  if (session.signals.events.load(std::memory_order_relaxed) != session.signals_seen &&
      take_signals(session) && session.stop_flag) {
    signal_helpers_stop(session);
    return true;
  }

  const uint32_t clock_mask = clock_interval_mask(search.time_budget, session.limits);
  if ((n & clock_mask) != 0 && counted <= node_limit) return false;

  search.elapsed = int32_t(precise_tick_count() - uint32_t(search.start_time));
  const uint32_t budget = search.time_budget < 0 ? 0u : uint32_t(search.time_budget);
  if (!awaits_signal(session.limits) && uint32_t(search.elapsed) > budget) session.stop_flag = 1;
  // The node limit waits for the first iteration, so that "go nodes" with a
  // small count still answers with a move.
  if (counted > node_limit && search.iteration_depth > 1) session.stop_flag = 1;
  if (session.stop_flag) {
    signal_helpers_stop(session);
    return true;
  }
  const SearchReporter* reporter = session.reporter;
  if (reporter != nullptr && (n & PROGRESS_INTERVAL_MASK) == 0)
    reporter->progress(session, search_progress(session));
  return false;
}

SearchProgress search_progress(const SearchSession& session) {
  const SearchState& search = session.search;
  const int32_t time_spent = search.ponder_time + search.elapsed;
  const uint32_t nodes = search.stats.node_count + helper_nodes(session);
  const double nps = time_spent > 0 ? nodes * 1000.0 / time_spent : 0.0;
  return SearchProgress{search.iteration_depth, search.elapsed, nodes, nps,
                        tt_hashfull(*session.tt)};
}
