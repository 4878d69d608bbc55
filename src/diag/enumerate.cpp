// The two tree walks that write positions to a file: every position in check
// with its evasions, and every double push that lands beside an enemy pawn
// with the generator's verdict on the ep flag.
#include "diag/diag.h"
#include "position/tables.h"

namespace {

// The moves of the position at `ply`, in its frame on the move stack.
MoveList& generate_ply_moves(int ply, Position& pos) {
  MoveList& list = perft_frames[ply].moves;
  init_move_list(list, ply == 0 ? diag_move_stack : perft_frames[ply - 1].moves.end, pos);
  generate_moves(list);
  return list;
}

}  // namespace

void list_escapes(int depth, int ply, Position& pos, FILE* out) {
  MoveList& list = generate_ply_moves(ply, pos);
  if (pos.in_check) {
    print_board(out, pos);
    for (const ScoredMove* e = list.begin; e != list.end; ++e) {
      char text[MOVE_TEXT_SIZE];
      format_move(text, e->move, pos, pos.castling_notation);
      std::fprintf(out, "   %s\n", text);
    }
    std::fprintf(out, "\n================================================\n");
  }
  if (depth > 1) {
    for (const ScoredMove* e = list.begin; e != list.end; ++e) {
      make_move(pos, e->move);
      list_escapes(depth - 1, ply + 1, pos, out);
      take_back(pos);
    }
  }
}

void list_ep_pushes(int depth, int ply, Position& pos, FILE* out) {
  MoveList& list = generate_ply_moves(ply, pos);
  const int us = pos.side_to_move, them = us ^ 1;
  for (const ScoredMove* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    // A double push whose skipped square an enemy pawn attacks: that pawn
    // stands beside the landing square.
    if (!is_castling(m) && move_piece(m) == PAWN &&
        move_to(m) - move_from(m) == 2 * pawn_forward_step[us] &&
        (pawn_attacks[move_from(m) + pawn_forward_step[us]][us] & pos.pieces[them][PAWN])) {
      char text[MOVE_TEXT_SIZE];
      format_move(text, m, pos, pos.castling_notation);
      print_board(out, pos);
      std::fprintf(out, "\n %s %s\n", text, move_has_ep_flag(m) ? "ep possible" : "ep impossible");
    }
    if (depth > 1) {
      make_move(pos, m);
      list_ep_pushes(depth - 1, ply + 1, pos, out);
      take_back(pos);
    }
  }
}
