#include "movegen/attacks.h"

#include "position/tables.h"

namespace {

constexpr Bitboard BOARD_EDGE = RANK_1 | RANK_8 | FILE_A | FILE_H;

// Squares whose numbers lie from lo to hi inclusive (lo <= hi).
inline Bitboard number_range(int lo, int hi) {
  const Bitboard upto_hi = hi == 63 ? ~Bitboard(0) : (square_bb(hi + 1) - 1);
  return upto_hi & ~(square_bb(lo) - 1);
}

}  // namespace

// The inner squares of the common line through a, cut to the number range
// between a and b, are exactly the squares geometrically between them.
Bitboard path_squares(int a, int b) {
  const int k = line_kind[a][b];
  if (k == NO_LINE) return 0;
  Bitboard m = line_mask[a][k];
  if (square_bb(b) & BOARD_EDGE) m |= square_bb(b);
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  return m & number_range(lo, hi) & ~square_bb(a);
}

Bitboard between_squares(int a, int b) {
  const int k = line_kind[a][b];
  if (k == NO_LINE) return 0;
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  return line_mask[a][k] & number_range(lo, hi) & ~square_bb(lo) & ~square_bb(hi);
}
