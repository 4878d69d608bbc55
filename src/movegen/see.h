// Static exchange evaluation.
#pragma once

#include "position/position.h"
#include "position/tables.h"

// Material balance, in piece_value units, of the capture sequence that the
// move starts on its target square, for the side to move. Reads the move's
// to and from fields only.
int32_t see(Move move, const Position& pos);

// The sliders among `rook_movers` (rooks and queens) and `bishop_movers`
// (bishops and queens) that attack `sq` along the family of `line`: rank
// and file for 0 and 1, both diagonals for 2 and 3, nothing for 4.
inline Bitboard family_sliders(int sq, int line, Bitboard occupied, Bitboard rook_movers,
                               Bitboard bishop_movers) {
  if (line < LINE_ANTIDIAGONAL) return rook_attacks(sq, occupied) & rook_movers;
  if (line < NO_LINE) return bishop_attacks(sq, occupied) & bishop_movers;
  return 0;
}

// Sliders of `colour` attacking `sq` along the family of `line`.
inline Bitboard xray_sliders(int colour, int sq, int line, const Position& pos) {
  const Bitboard* own = pos.pieces[colour];
  return family_sliders(sq, line, pos.occupied, own[ROOK] | own[QUEEN], own[BISHOP] | own[QUEEN]);
}
