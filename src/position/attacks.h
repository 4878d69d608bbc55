// Attack and line queries shared by the position code (checks after a move,
// FEN validation), the generator, the exchange evaluator and the evaluation.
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

// The rank rule of en passant: a pawn of `colour` on `capturer` taking en
// passant leaves its rank together with the pawn it takes. When those two
// were all that stood between its own king and an enemy rook or queen on that
// rank, the capture would leave the king in check. `occupied` is the board
// without the pawn to be taken (the capturer still on it: a rank lookup from
// its square passes over itself). Only decisive when `capturer` is the one
// pawn able to take: with two, the other one still can.
inline bool en_passant_opens_rank(const Position& pos, int colour, int capturer,
                                  Bitboard occupied) {
  const Bitboard rank = line_attack(capturer, LINE_RANK, occupied);
  return (rank & pos.pieces[colour][KING]) &&
         (rank & (pos.pieces[colour ^ 1][ROOK] | pos.pieces[colour ^ 1][QUEEN]));
}

// Whether a double push of a `colour` pawn over `passed` lets the other side
// take en passant, so that the push carries the en-passant flag: an enemy
// pawn stands beside the landing square, and it is not the only one such
// pawn with its capture opening the rank to its own king. Asked before the
// push: the pushing pawn still stands on its start square and the landing
// square is empty, which is the board en_passant_opens_rank wants.
inline bool double_push_allows_en_passant(const Position& pos, int colour, int passed) {
  const int them = colour ^ 1;
  const Bitboard capturers = pos.pieces[them][PAWN] & pawn_attacks[passed][colour];
  if (!capturers) return false;
  if (capturers & (capturers - 1)) return true;
  return !en_passant_opens_rank(pos, them, bit_scan(capturers), pos.occupied);
}

// line_paths[a][b]: the squares on the line from a to b, without a and with
// b; empty when the two share no line (or a == b).
extern const std::array<std::array<Bitboard, 64>, 64> line_paths;

// Squares on the line from a to b, without a and with b; empty when the two
// share no line (or a == b).
inline Bitboard path_squares(int a, int b) { return line_paths[a][b]; }

// Squares strictly between a and b on their common line; empty when none.
inline Bitboard between_squares(int a, int b) { return line_paths[a][b] & ~square_bb(b); }
