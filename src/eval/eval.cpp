// Static evaluation: material-only early exit, the score cache, the bare-king
// rules and the full sum of bitboard terms. Every term is computed from
// white's point of view; only the result is turned to the side to move.
#include "eval/eval.h"

#include <array>

#include "movegen/attacks.h"
#include "position/tables.h"

EvalEntry eval_cache[EVAL_CACHE_SIZE];

namespace {

using SquareTable = std::array<int32_t, 64>;

constexpr int32_t min_of(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int32_t abs_of(int32_t a) { return a < 0 ? -a : a; }

// Steps to the nearest edge by file plus by rank: 0 in the corners, 6 on the
// four centre squares.
constexpr SquareTable make_king_centrality() {
  SquareTable t{};
  for (int s = 0; s < 64; ++s) {
    t[s] = min_of(file_of(s), 7 - file_of(s)) + min_of(rank_of(s), 7 - rank_of(s));
  }
  return t;
}

// Distance from the a1-h8 diagonal: 7 on a8 and h1.
constexpr SquareTable make_diag_distance() {
  SquareTable t{};
  for (int s = 0; s < 64; ++s) t[s] = abs_of(file_of(s) - rank_of(s));
  return t;
}

// Distance from the a8-h1 diagonal: 7 on a1 and h8.
constexpr SquareTable make_antidiag_distance() {
  SquareTable t{};
  for (int s = 0; s < 64; ++s) t[s] = abs_of(file_of(s) + rank_of(s) - 7);
  return t;
}

constexpr SquareTable king_centrality = make_king_centrality();
constexpr SquareTable diag_distance = make_diag_distance();
constexpr SquareTable antidiag_distance = make_antidiag_distance();

// White's values, a1 first; black's value on s is white's on s ^ 56. Only
// the first three ranks are non-zero.
constexpr SquareTable white_king_placement = {
    5, 6, 3, 2, 2, 3, 6, 5,  // rank 1
    4, 2, 1, 1, 1, 1, 2, 4,  // rank 2
    1, 0, 0, 0, 0, 0, 0, 1,  // rank 3
};

constexpr std::array<SquareTable, 2> make_king_placement() {
  std::array<SquareTable, 2> t{};
  for (int s = 0; s < 64; ++s) {
    t[WHITE][s] = white_king_placement[s];
    t[BLACK][s] = white_king_placement[s ^ 56];
  }
  return t;
}

constexpr std::array<SquareTable, 2> king_placement = make_king_placement();

// The squares reached from X by stepping along the file over occupied squares
// only, X included. Three doubling steps cover runs of any length: O2 marks
// squares whose neighbour one step back is occupied as well.
inline Bitboard north_run(Bitboard x, Bitboard occupied) {
  Bitboard g = x | ((x << 8) & occupied);
  const Bitboard o2 = occupied & (occupied << 8);
  g |= (g << 16) & o2;
  g |= (g << 32) & o2 & (o2 << 16);
  return g;
}
inline Bitboard south_run(Bitboard x, Bitboard occupied) {
  Bitboard g = x | ((x >> 8) & occupied);
  const Bitboard o2 = occupied & (occupied >> 8);
  g |= (g >> 16) & o2;
  g |= (g >> 32) & o2 & (o2 >> 16);
  return g;
}

// The corner distance that counts for a bishop-and-knight mate: the mate
// needs a corner of the bishop's colour, and the light corners a8 and h1 are
// the ones farthest from the a1-h8 diagonal.
inline int32_t mating_corner_distance(int king, Bitboard bishops) {
  return (bishops & LIGHT_SQUARES) ? diag_distance[king] : antidiag_distance[king];
}

}  // namespace

void init_eval_caches() {
  for (EvalEntry& e : eval_cache) e = EvalEntry{0, EVAL_EMPTY};
  // Key 0 with no pawns is the correct entry of every pawnless position.
  for (PawnEntry& e : pawn_cache) e = PawnEntry{0, ~Bitboard(0), 0, 0, 0, 0, 0, 0};
}

int32_t evaluate(const Position& pos, int32_t alpha, int32_t beta, SearchStats& stats) {
  // 1. Every call counts, the early exits included.
  stats.eval_calls += 1;

  // 2. Material balance, white's view and the mover's view.
  const int32_t m = pos.material[WHITE] - pos.material[BLACK];
  const bool white_to_move = pos.side_to_move == WHITE;
  const int32_t s = white_to_move ? m : -m;

  // 3. Far outside the window the positional terms are taken not to matter
  // and the material balance answers. Nothing is stored.
  if (s + LAZY_MARGIN < alpha || s - LAZY_MARGIN > beta) return s;

  // 4. The cache holds finished white-view scores under the full hash key.
  EvalEntry& entry = eval_cache[pos.hash_key & (EVAL_CACHE_SIZE - 1)];
  if (entry.key == pos.hash_key && entry.score != EVAL_EMPTY) {
    stats.eval_cache_hits += 1;
    return white_to_move ? entry.score : -entry.score;
  }

  // 5. Piece sets and counts.
  const Bitboard w = pos.pieces[WHITE][0];
  const Bitboard b = pos.pieces[BLACK][0];
  const Bitboard wp = pos.pieces[WHITE][PAWN], bp = pos.pieces[BLACK][PAWN];
  const Bitboard wn = pos.pieces[WHITE][KNIGHT], bn = pos.pieces[BLACK][KNIGHT];
  const Bitboard wb = pos.pieces[WHITE][BISHOP], bb = pos.pieces[BLACK][BISHOP];
  const Bitboard wr = pos.pieces[WHITE][ROOK], br = pos.pieces[BLACK][ROOK];
  const Bitboard wq = pos.pieces[WHITE][QUEEN], bq = pos.pieces[BLACK][QUEEN];
  const int wk = pos.king_square[WHITE];
  const int bk = pos.king_square[BLACK];
  const int n_wn = pop_count(wn), n_bn = pop_count(bn);
  const int n_wb = pop_count(wb), n_bb = pop_count(bb);
  const int n_wr = pop_count(wr), n_br = pop_count(br);
  const Bitboard occupied = pos.occupied;

  int32_t v;
  if (pos.material[WHITE] == 0 && bp == 0) {
    // 6.1 Bare white king: drive it to the edge, or to the bishop's corner
    // when only bishop and knight can mate; no mating force is a draw.
    if (n_bb == 2 || n_br > 0 || bq != 0) {
      v = m + 16 * (king_centrality[wk] - 6);
    } else if (n_bb == 0 || n_bn == 0) {
      v = 0;
    } else {
      v = m - 24 + 4 * king_centrality[wk] - 16 * mating_corner_distance(wk, bb);
    }
  } else if (pos.material[BLACK] == 0 && wp == 0) {
    // 6.2 Bare black king, the mirror image.
    if (n_wb == 2 || n_wr > 0 || wq != 0) {
      v = m + 16 * (6 - king_centrality[bk]);
    } else if (n_wb == 0 || n_wn == 0) {
      v = 0;
    } else {
      v = m + 24 - 4 * king_centrality[bk] + 16 * mating_corner_distance(bk, wb);
    }
  } else {
    // 7.1 Material and piece-square sums.
    v = m + pos.posq[WHITE] - pos.posq[BLACK];

    // 7.2 Pawn-structure masks.
    const PawnEntry& p = analyse_pawns(pos, stats);

    // 7.3 Rooks on open and half-open files.
    v += 16 * (pop_count(wr & p.open_files) - pop_count(br & p.open_files)) +
         8 * (pop_count(wr & p.white_half_open) - pop_count(br & p.black_half_open));

    // 7.4 White passed pawns by rank, less when a black piece stops them.
    for (Bitboard x = p.white_passed; x; x &= x - 1) {
      const int sq = bit_scan(x);
      v += 10 * rank_of(sq);
      if ((square_bb(sq) << 8) & b) v -= 10;
    }

    // 7.5 White rooks behind passed pawns: the pawn is reached from the rook
    // over occupied squares only.
    v += 10 * (pop_count(north_run(wr, occupied) & p.white_passed) +
               pop_count(south_run(wr, occupied) & p.black_passed));

    // 7.6 Black passed pawns.
    for (Bitboard x = p.black_passed; x; x &= x - 1) {
      const int sq = bit_scan(x);
      v -= 10 * (7 - rank_of(sq));
      if ((square_bb(sq) >> 8) & w) v += 10;
    }

    // 7.7 Black rooks behind passed pawns.
    v -= 10 * (pop_count(north_run(br, occupied) & p.white_passed) +
               pop_count(south_run(br, occupied) & p.black_passed));

    // 7.8 White weak pawns on files without black pawns, worse when a black
    // piece sits on the square in front.
    const Bitboard black_pieces = b & ~bp;
    for (Bitboard x = p.white_weak & ~p.white_passed & (p.open_files | p.black_half_open); x;
         x &= x - 1) {
      const int sq = bit_scan(x);
      v -= ((square_bb(sq) << 8) & black_pieces) ? 30 : 15;
    }

    // 7.9 Black rooks above white weak pawns.
    v -= 10 * pop_count(south_run(br, occupied) & p.white_weak);

    // 7.10 Black weak pawns, the mirror image.
    const Bitboard white_pieces = w & ~wp;
    for (Bitboard x = p.black_weak & ~p.black_passed & (p.open_files | p.white_half_open); x;
         x &= x - 1) {
      const int sq = bit_scan(x);
      v += ((square_bb(sq) >> 8) & white_pieces) ? 30 : 15;
    }

    // 7.11 White rooks above black weak pawns: the southward run as well.
    v += 10 * pop_count(south_run(wr, occupied) & p.black_weak);

    // 7.12 Bishop pair, exactly two.
    if (n_wb == 2) v += 10;
    if (n_bb == 2) v -= 10;

    // 7.13 Rook against minor pieces.
    const int d = (n_bn + n_bb) - (n_wn + n_wb);
    if (n_wr - n_br == 1) {
      if (d == 2) v -= 50;
      if (d == 1) v += 100;
    } else if (n_br - n_wr == 1) {
      if (d == -2) v += 50;
      if (d == -1) v -= 100;
    }

    // 7.14 Minor pieces still on their home rank.
    v += 10 * (pop_count((bn | bb) & RANK_8) - pop_count((wn | wb) & RANK_1));

    // 7.15 Bishop mobility: squares not held by the bishop's own side.
    for (Bitboard x = wb; x; x &= x - 1)
      v += 2 * pop_count(bishop_attacks(bit_scan(x), occupied) & ~w);
    for (Bitboard x = bb; x; x &= x - 1)
      v -= 2 * pop_count(bishop_attacks(bit_scan(x), occupied) & ~b);

    // 7.16 Two rooks on the back rank kept apart by pieces still at home.
    // White counts knights, bishops and king; black counts all its pieces.
    if (n_wr == 2 && (wr & RANK_1) == wr) {
      const int r1 = bit_scan(wr);
      const int r2 = bit_scan(wr & (wr - 1));
      v -= 2 * pop_count(between_squares(r1, r2) & (wn | wb | pos.pieces[WHITE][KING]));
    }
    if (n_br == 2 && (br & RANK_8) == br) {
      const int r1 = bit_scan(br);
      const int r2 = bit_scan(br & (br - 1));
      v += 2 * pop_count(between_squares(r1, r2) & b);
    }

    // 7.17 White king shelter against queen and rook. The zone is the three
    // squares in front of the king; each count doubles its term.
    if (br != 0 && bq != 0) {
      const Bitboard z = pawn_attacks[wk][WHITE] | (square_bb(wk) << 8);
      v += (5 << pop_count(wp & z)) - (10 << pop_count(p.open_files & z)) -
           (5 << pop_count(p.black_half_open & z)) + 4 * king_placement[WHITE][wk];
    }

    // 7.18 Black king shelter, the mirror image.
    if (wr != 0 && wq != 0) {
      const Bitboard z = pawn_attacks[bk][BLACK] | (square_bb(bk) >> 8);
      v += -(5 << pop_count(bp & z)) + (10 << pop_count(p.open_files & z)) +
           (5 << pop_count(p.white_half_open & z)) - 4 * king_placement[BLACK][bk];
    }
  }

  // 8. Store the white-view score, answer for the side to move.
  entry.key = pos.hash_key;
  entry.score = v;
  return white_to_move ? v : -v;
}
