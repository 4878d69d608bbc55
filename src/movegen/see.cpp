#include "movegen/see.h"

#include <algorithm>

#include "movegen/attacks.h"
#include "position/tables.h"

namespace {

// No legal position comes near this many captures on one square; the
// exchange simply stops there.
constexpr int SWAP_LIST_SIZE = 32;

// Squares beyond `sq` as seen from `target`, judged by square number alone:
// below sq when the target lies above it, above sq otherwise.
inline Bitboard far_side(int target, int sq) {
  const Bitboard below = square_bb(sq) - 1;
  return target > sq ? below : ~(below | square_bb(sq));
}

// Sliders of both colours revealed behind `sq` once the piece there has
// taken part in the exchange on `target` (xray_sliders of both colours, with
// one lookup for the two).
inline Bitboard xray_behind(int target, int sq, const Position& pos) {
  const int line = line_kind[target][sq];
  const Bitboard* white = pos.pieces[WHITE];
  const Bitboard* black = pos.pieces[BLACK];
  const Bitboard queens = white[QUEEN] | black[QUEEN];
  Bitboard sliders;
  if (line < LINE_ANTIDIAGONAL)
    sliders = rook_attacks(sq, pos.occupied) & (white[ROOK] | black[ROOK] | queens);
  else if (line < NO_LINE)
    sliders = bishop_attacks(sq, pos.occupied) & (white[BISHOP] | black[BISHOP] | queens);
  else
    return 0;
  return sliders & far_side(target, sq);
}

}  // namespace

Bitboard xray_sliders(int colour, int sq, int line, const Position& pos) {
  const Bitboard* own = pos.pieces[colour];
  if (line < LINE_ANTIDIAGONAL) {
    return rook_attacks(sq, pos.occupied) & (own[ROOK] | own[QUEEN]);
  }
  if (line < NO_LINE) {
    return bishop_attacks(sq, pos.occupied) & (own[BISHOP] | own[QUEEN]);
  }
  return 0;
}

int32_t see(Move move, const Position& pos) {
  const int us = pos.side_to_move;
  const int them = us ^ 1;
  const int target = move_to(move);
  const int from = move_from(move);

  // 1. Every piece bearing on the target, the mover excepted; 2. and the
  // sliders standing behind the mover.
  Bitboard in_play = all_attackers_to(target, pos) & ~square_bb(from);
  in_play |= xray_behind(target, from, pos);

  // 3. gain[d] is what the d-th capture wins minus gain[d - 1]; `on_target`
  // is the value of the piece standing on the target after the last capture.
  int32_t gain[SWAP_LIST_SIZE];
  gain[0] = piece_value[pos.board[target]];
  int32_t on_target = piece_value[pos.board[from]];
  int side = them;
  int d = 1;

  // 4. Both sides recapture with their least valuable piece, the king last.
  while (in_play != 0 && d < SWAP_LIST_SIZE) {
    // 4.1 The least valuable attacker of the side, lowest square first.
    int sq = NO_SQUARE;
    for (int kind = PAWN; kind <= QUEEN; ++kind) {
      const Bitboard candidates = pos.pieces[side][kind] & in_play;
      if (candidates != 0) {
        sq = bit_scan(candidates);
        break;
      }
    }
    if (sq == NO_SQUARE) {
      const int king = pos.king_square[side];
      if ((in_play & square_bb(king)) == 0) break;
      sq = king;
    }

    // 4.2-4.3 It leaves the set and uncovers whatever stood behind it.
    in_play &= ~square_bb(sq);
    in_play |= xray_behind(target, sq, pos);

    // 4.4-4.5
    gain[d] = on_target - gain[d - 1];
    ++d;
    on_target = piece_value[pos.board[sq]];
    side ^= 1;
  }

  // 5. Either side may decline to go on: fold the list from its end.
  for (int i = d - 2; i >= 0; --i) gain[i] = -std::max(-gain[i], gain[i + 1]);

  // 6.
  return gain[0];
}
