// Perft and divide: move-path counts by depth, broken down by move kind,
// with the time spent generating and the time spent making and taking back.
#include <cstring>

#include "diag/diag.h"
#include "diag/report.h"
#include "platform/platform.h"

PerftFrame perft_frames[MAX_PERFT_DEPTH];
// The move lists of all plies, chained: the list of ply n + 1 starts where
// the list of ply n ended when the child was entered.
ScoredMove diag_moves[DIAG_MOVE_ARRAY_SIZE];

void clear_perft_frames() {
  for (PerftFrame& f : perft_frames) {
    f.all = f.quiet = f.captures = f.promotions = f.castles = f.en_passant = f.checks = 0;
    f.movegen_ms = f.setmove_ms = 0;
  }
}

void print_rule(FILE* out, int width) {
  char rule[80];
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

void perft(int depth, int ply, Position& pos, FILE* out) {
  PerftFrame& frame = perft_frames[ply];
  MoveList& list = frame.moves;
  const int ep_square = pos.ep_square;  // as the node was entered

  // 1. Generate, on the shared array after the parent's list.
  uint32_t t0 = tick_count();
  init_move_list(list, ply == 0 ? diag_moves : perft_frames[ply - 1].moves.end, pos);
  generate_moves(list);
  frame.movegen_ms += int32_t(tick_count() - t0);

  // 2. Count every move; make only those with plies left below them, the
  //    last ply is counted straight from the list.
  for (const ScoredMove* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    uint32_t root_tick = 0;
    if (ply == 0 && out) {
      char text[8];
      format_move(text, m, pos, pos.castling_notation);
      std::fprintf(out, "   %s", text);
      root_tick = tick_count();
    }
    if (depth > 1) {
      t0 = tick_count();
      make_move(pos, m);
      frame.setmove_ms += int32_t(tick_count() - t0);
    }

    ++frame.all;
    if (is_castling(m))
      ++frame.castles;
    else if (move_promotion(m))
      ++frame.promotions;
    else if (move_captured(m))
      ++frame.captures;
    else if (move_piece(m) == PAWN && move_to(m) == ep_square)
      ++frame.en_passant;
    else
      ++frame.quiet;

    if (depth > 1) {
      if (pos.in_check) ++frame.checks;
      perft(depth - 1, ply + 1, pos, out);
      t0 = tick_count();
      take_back(pos);
      frame.setmove_ms += int32_t(tick_count() - t0);
    }
    if (ply == 0 && out) std::fprintf(out, "(%d ms)\n", int32_t(tick_count() - root_tick));
  }
}

void perft_report(int depth, Position& pos) {
  clear_perft_frames();
  std::printf("\n");
  print_board(stdout, pos);
  std::printf("\n");
  perft(depth, 0, pos, stdout);
  std::printf("\n");
  print_rule(stdout, 78);
  print_count_table(stdout, depth);
  std::printf("\n\n");
  print_timing_table(stdout, depth);
  print_rule(stdout, 78);
  std::fflush(stdout);
}

void divide(int depth, Position& pos) {
  // The root moves stay here while each report reuses the shared array.
  static ScoredMove root_moves[DIAG_MOVE_ARRAY_SIZE];
  MoveList list;
  init_move_list(list, root_moves, pos);
  generate_moves(list);
  for (const ScoredMove* e = list.begin; e != list.end; ++e) {
    char text[8];
    format_move(text, e->move, pos, pos.castling_notation);
    make_move(pos, e->move);
    std::printf("%s\n\n", text);
    perft_report(depth - 1, pos);
    take_back(pos);
  }
  std::fflush(stdout);
}
