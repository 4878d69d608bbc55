// Perft and divide: move-path counts by depth, broken down by move kind,
// with the time spent generating and the time spent making and taking back.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "diag/diag.h"
#include "diag/report.h"
#include "platform/platform.h"

PerftFrame perft_frames[MAX_PERFT_DEPTH];
// The move lists of all plies, chained: the list of ply n + 1 starts where
// the list of ply n ended when the child was entered.
ScoredMove diag_move_stack[DIAG_MOVE_STACK_SIZE];

void clear_perft_frames() {
  for (PerftFrame& f : perft_frames) {
    f.all = f.quiet = f.captures = f.promotions = f.castles = f.en_passant = f.checks = 0;
    f.movegen_ms = f.setmove_ms = 0;
  }
}

void print_rule(FILE* out, int width) {
  char rule[MAX_RULE_WIDTH + 2];  // the blank, the signs, the zero
  rule[0] = ' ';
  std::memset(rule + 1, '=', size_t(width));
  rule[width + 1] = '\0';
  std::fprintf(out, "%s\n", rule);
}

void print_count_table(FILE* out, int depth) {
  std::fprintf(out, " %1s %9s %9s %9s %9s %9s %9s %9s\n\n", "D", "All", "Qsc", "Cap", "Pmt", "0-0",
               "E.P", "Chk");
  for (int i = 1; i <= depth; ++i) {
    const PerftFrame& f = perft_frames[i - 1];
    std::fprintf(out, " %1d %9d %9d %9d %9d %9d %9d %9d\n", i, f.all, f.quiet, f.captures,
                 f.promotions, f.castles, f.en_passant, f.checks);
  }
}

void print_timing_table(FILE* out, int depth) {
  std::fprintf(out, " %1s %12s %12s %12s %12s %12s\n\n", "D", "MoveGen (ms)", "SetMove (ms)",
               "Total (ms)", "MMPS (MGen)", "MMPS (Total)");
  double nodes = 0;
  int32_t gen = 0, set = 0;
  for (int i = 0; i < depth; ++i) {
    nodes += perft_frames[i].all;
    gen += perft_frames[i].movegen_ms;
    set += perft_frames[i].setmove_ms;
  }
  // A run too short for the millisecond clock has no measurable rate; 0.00
  // stands in for it rather than inf or nan.
  const double gen_rate = gen > 0 ? nodes / (gen * 1000.0) : 0.0;
  const double total_rate = gen + set > 0 ? nodes / ((gen + set) * 1000.0) : 0.0;
  std::fprintf(out, " %1d %12d %12d %12d %9.2f %9.2f\n", depth, gen, set, gen + set, gen_rate,
               total_rate);
}

namespace {

// On a cache line of its own: the enumeration's hot data is disturbed no
// more often than the value is published.
struct alignas(64) PublishedTicks {
  std::atomic<uint32_t> value{0};
};
PublishedTicks published_ticks;

// The timing columns split every interval of the enumeration between
// generation and make/take-back, which takes a clock reading per boundary:
// about two per move made, ten million at depth 6 of the start position.
// Even the coarse system clock costs a few ns a reading through the vDSO,
// a tenth of the whole run. So during a run a thread of its own reads
// tick_count every quarter millisecond and publishes it, and the
// enumeration reads that copy with one load. The values are the same
// millisecond clock, lagging it by at most the publishing period (the
// clock's own resolution is a few ms): each interval still receives the
// clock advances seen while it runs, as with direct readings, and the
// reading ending one interval still starts the next.
class PublishedClock {
 public:
  PublishedClock() {
    published_ticks.value.store(tick_count(), std::memory_order_relaxed);
    publisher_ = std::thread([this] { publish(); });
  }
  ~PublishedClock() {
    stop_.store(true, std::memory_order_relaxed);
    if (publisher_.joinable()) publisher_.join();
  }
  PublishedClock(const PublishedClock&) = delete;
  PublishedClock& operator=(const PublishedClock&) = delete;

 private:
  void publish() {
    while (!stop_.load(std::memory_order_relaxed)) {
      std::this_thread::sleep_for(std::chrono::microseconds(250));
      published_ticks.value.store(tick_count(), std::memory_order_relaxed);
    }
  }

  std::atomic<bool> stop_{false};
  std::thread publisher_;
};

uint32_t perft_tick() { return published_ticks.value.load(std::memory_order_relaxed); }

void add_counts(PerftFrame& f, int32_t moves, const MoveKindCounts& kinds) {
  f.all += moves;
  f.castles += kinds.castles;
  f.promotions += kinds.promotions;
  f.captures += kinds.captures;
  f.en_passant += kinds.en_passant;
  f.quiet += moves - kinds.castles - kinds.promotions - kinds.captures - kinds.en_passant;
}

// `now` is a clock reading taken just before the call; the result is the
// last reading taken inside it. Handing readings on this way lets one read
// end an interval and start the next. Below the root lines, the take-back
// of one move and the making of the next share one interval, so that a
// move made costs two reads (after the make, after the child's generation)
// and each node one more to close its last take-back.
uint32_t perft_node(int depth, int ply, Position& pos, FILE* out, uint32_t now) {
  PerftFrame& frame = perft_frames[ply];
  MoveList& list = frame.moves;
  const bool root_lines = ply == 0 && out;

  // Generate on the shared array after the parent's list, counting the moves
  // by kind as they are written. The moves of the last ply are not played,
  // so there (root lines aside) they are only counted, not written.
  init_move_list(list, ply == 0 ? diag_move_stack : perft_frames[ply - 1].moves.end, pos);
  MoveKindCounts kinds;
  if (depth <= 1 && !root_lines) {
    add_counts(frame, count_moves(list, kinds), kinds);
    const uint32_t t = perft_tick();
    frame.movegen_ms += int32_t(t - now);
    return t;
  }
  generate_moves(list, kinds);
  add_counts(frame, int32_t(list.end - list.begin), kinds);
  uint32_t t = perft_tick();
  frame.movegen_ms += int32_t(t - now);

  // Make only the moves with plies left below them.
  if (!root_lines) {
    for (const ScoredMove* e = list.begin; e != list.end; ++e) {
      make_move(pos, e->move);
      const uint32_t made = perft_tick();
      frame.setmove_ms += int32_t(made - t);  // the previous take-back and this make
      if (pos.in_check) ++frame.checks;
      t = perft_node(depth - 1, ply + 1, pos, out, made);
      take_back(pos);
    }
    const uint32_t back = perft_tick();
    frame.setmove_ms += int32_t(back - t);
    return back;
  }
  // The root lines: each move with the time of its whole subtree.
  for (const ScoredMove* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    char text[MOVE_TEXT_SIZE];
    format_move(text, m, pos, pos.castling_notation);
    std::fprintf(out, "   %s", text);
    t = perft_tick();
    const uint32_t root_tick = t;
    if (depth > 1) {
      make_move(pos, m);
      const uint32_t made = perft_tick();
      frame.setmove_ms += int32_t(made - t);
      if (pos.in_check) ++frame.checks;
      const uint32_t back = perft_node(depth - 1, ply + 1, pos, out, made);
      take_back(pos);
      t = perft_tick();
      frame.setmove_ms += int32_t(t - back);
    }
    t = perft_tick();
    std::fprintf(out, "(%d ms)\n", int32_t(t - root_tick));
  }
  return t;
}

}  // namespace

void perft(int depth, int ply, Position& pos, FILE* out) {
  const PublishedClock clock;
  perft_node(depth, ply, pos, out, perft_tick());
}

void perft_report(int depth, Position& pos) {
  clear_perft_frames();
  std::printf("\n");
  print_board(stdout, pos);
  std::printf("\n");
  perft(depth, 0, pos, stdout);
  std::printf("\n");
  print_rule(stdout, MAX_RULE_WIDTH);
  print_count_table(stdout, depth);
  std::printf("\n\n");
  print_timing_table(stdout, depth);
  print_rule(stdout, MAX_RULE_WIDTH);
  std::fflush(stdout);
}

void divide(int depth, Position& pos) {
  // The root moves stay here while each report reuses the shared array.
  static ScoredMove root_moves[DIAG_MOVE_STACK_SIZE];
  MoveList list;
  init_move_list(list, root_moves, pos);
  generate_moves(list);
  for (const ScoredMove* e = list.begin; e != list.end; ++e) {
    char text[MOVE_TEXT_SIZE];
    format_move(text, e->move, pos, pos.castling_notation);
    make_move(pos, e->move);
    std::printf("%s\n\n", text);
    perft_report(depth - 1, pos);
    take_back(pos);
  }
  std::fflush(stdout);
}
