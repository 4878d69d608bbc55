// Attack and line queries shared by the position code, the generator, the
// exchange evaluator and the evaluation.
#pragma once

#include <array>

#include "position/position.h"
#include "position/tables.h"

// The pieces of `colour` attacking `sq`, seen with the position's current
// `occupied` (callers that lifted pieces off it see the lifted board).
// Inline: make_move calls it for every move to find the checkers.
inline Bitboard attackers_to(int colour, int sq, const Position& pos) {
  const Bitboard* own = pos.pieces[colour];
  const Bitboard occupied = pos.occupied;
  return (rook_attacks(sq, occupied) & (own[ROOK] | own[QUEEN])) |
         (bishop_attacks(sq, occupied) & (own[BISHOP] | own[QUEEN])) |
         (king_attacks[sq] & own[KING]) | (pawn_attacks[sq][colour ^ 1] & own[PAWN]) |
         (knight_attacks[sq] & own[KNIGHT]);
}

// The pieces of both colours attacking `sq`: attackers_to(WHITE) |
// attackers_to(BLACK), with the slider lookups done once.
inline Bitboard all_attackers_to(int sq, const Position& pos) {
  const Bitboard* white = pos.pieces[WHITE];
  const Bitboard* black = pos.pieces[BLACK];
  const Bitboard occupied = pos.occupied;
  const Bitboard queens = white[QUEEN] | black[QUEEN];
  return (rook_attacks(sq, occupied) & (white[ROOK] | black[ROOK] | queens)) |
         (bishop_attacks(sq, occupied) & (white[BISHOP] | black[BISHOP] | queens)) |
         (king_attacks[sq] & (white[KING] | black[KING])) |
         (pawn_attacks[sq][BLACK] & white[PAWN]) | (pawn_attacks[sq][WHITE] & black[PAWN]) |
         (knight_attacks[sq] & (white[KNIGHT] | black[KNIGHT]));
}

// line_paths[a][b]: the squares on the line from a to b, without a and with
// b; empty when the two share no line (or a == b).
extern const std::array<std::array<Bitboard, 64>, 64> line_paths;

// Squares on the line from a to b, without a and with b; empty when the two
// share no line (or a == b).
inline Bitboard path_squares(int a, int b) { return line_paths[a][b]; }

// Squares strictly between a and b on their common line; empty when none.
inline Bitboard between_squares(int a, int b) { return line_paths[a][b] & ~square_bb(b); }
