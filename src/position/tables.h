// Read-only tables of the board representation: line masks and sliding
// attacks, line kinds, step attacks, Zobrist keys and piece-square values.
// The builders run once at process start (init_static_tables); afterwards
// every subsystem reads the tables freely.
#pragma once

#include <array>

#include "position/eval_params.h"
#include "position/types.h"

// Lines through a square: 0 rank (step 1), 1 file (step 8),
// 2 anti-diagonal (step 7, towards the a-file going up),
// 3 diagonal (step 9, towards the h-file going up).
constexpr int LINE_RANK = 0;
constexpr int LINE_FILE = 1;
constexpr int LINE_ANTIDIAGONAL = 2;
constexpr int LINE_DIAGONAL = 3;
constexpr int NO_LINE = 4;

// line_mask[s][l]: the squares of both rays of line l next to s, without s
// and without the edge square at the end of each ray (at most 6 squares).
extern const std::array<std::array<Bitboard, 4>, 64> line_mask;
// line_rays[s][l]: every square of line l through s but s itself, to the
// board's edges (what a slider on s reaches on an empty board along l).
extern const std::array<std::array<Bitboard, 4>, 64> line_rays;
// line_multiplier[s][l]: (E * m) >> 58 is distinct for every subset E of
// line_mask[s][l]; that 6-bit value is the line index.
extern const Bitboard line_multiplier[64][4];
// line_attacks[s][index][l]: squares a slider on s reaches along line l when
// exactly the mask squares of the subset behind `index` are EMPTY. Indexed by
// the empty squares, not the occupied ones.
extern Bitboard line_attacks[64][64][4];
// line_lookups[s][l]: what a lookup along line l through s reads, side by
// side: line_mask[s][l], line_multiplier[s][l], and &line_attacks[s][0][l],
// from which the entry of line index i lies 4 * i Bitboards on.
struct alignas(32) LineLookup {
  Bitboard mask;
  Bitboard multiplier;
  const Bitboard* attacks;
};
extern const std::array<std::array<LineLookup, 4>, 64> line_lookups;
// line_kind[a][b]: the line (0..3) shared by a and b, 4 for none or a == b.
extern uint8_t line_kind[64][64];

extern Bitboard king_attacks[64];
extern Bitboard knight_attacks[64];
extern Bitboard pawn_attacks[64][2];  // [square][colour]: squares a pawn there attacks

// Zobrist keys; piece_keys is indexed [colour][kind 1..6][square], kind 0 unused.
extern uint64_t piece_keys[2][7][64];
extern uint64_t castling_keys[16];
extern uint64_t ep_key;
extern uint64_t side_key;

// piece_square[colour][kind 1..6][square]; black's value on s is white's
// value on s ^ 56. Kind 0 is all zero.
extern const std::array<std::array<std::array<int32_t, 64>, 7>, 2> piece_square;

void init_line_kinds();
void init_line_attacks();
void init_step_attacks();
void init_zobrist();
// The four builders in their fixed order.
void init_static_tables();

inline Bitboard line_attack(int sq, int line, Bitboard occupied) {
  const LineLookup& l = line_lookups[sq][line];
  return l.attacks[4 * (((~occupied & l.mask) * l.multiplier) >> 58)];
}
inline Bitboard rook_attacks(int sq, Bitboard occupied) {
  return line_attack(sq, LINE_RANK, occupied) | line_attack(sq, LINE_FILE, occupied);
}
inline Bitboard bishop_attacks(int sq, Bitboard occupied) {
  return line_attack(sq, LINE_ANTIDIAGONAL, occupied) | line_attack(sq, LINE_DIAGONAL, occupied);
}
inline Bitboard queen_attacks(int sq, Bitboard occupied) {
  return rook_attacks(sq, occupied) | bishop_attacks(sq, occupied);
}

// The reference methods that define bit_scan and pop_count (types.h uses
// compiler builtins that give the same results; tests compare them).
int bit_scan_folded(Bitboard b);
int pop_count_parallel(Bitboard b);
