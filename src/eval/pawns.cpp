// Pawn-structure masks and the pawn cache. Everything is computed with shifts
// and fills on the two pawn bitboards; no loop visits single pawns.
#include "eval/eval.h"
#include "eval/eval_caches.h"

namespace {

constexpr Bitboard NOT_FILE_A = ~FILE_A;
constexpr Bitboard NOT_FILE_H = ~FILE_H;

// Each square together with every square above (north) or below (south) it
// on its file.
inline Bitboard fill_north(Bitboard b) {
  b |= b << 8;
  b |= b << 16;
  b |= b << 32;
  return b;
}
inline Bitboard fill_south(Bitboard b) {
  b |= b >> 8;
  b |= b >> 16;
  b |= b >> 32;
  return b;
}

// The squares one file to either side of the set, on the same rank.
inline Bitboard sideways(Bitboard b) { return ((b << 1) & NOT_FILE_A) | ((b >> 1) & NOT_FILE_H); }

// Bit f of the result is set when the set has a square on file f.
inline unsigned files_of(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return unsigned(b & 0xFF);
}

}  // namespace

void compute_pawn_entry(const Position& pos, PawnEntry& e) {
  const Bitboard wp = pos.pieces[WHITE][PAWN];
  const Bitboard bp = pos.pieces[BLACK][PAWN];
  const unsigned wf = files_of(wp);
  const unsigned bf = files_of(bp);
  e.open_files = Bitboard(~(wf | bf) & 0xFF) * FILE_A;
  e.white_half_open = Bitboard(bf & ~wf & 0xFF) * FILE_A;
  e.black_half_open = Bitboard(wf & ~bf & 0xFF) * FILE_A;

  // The span of a pawn is its own square and every square ahead of it on its
  // file, and the adjacent files from one rank ahead of it onward: an enemy
  // pawn standing in the span is not passed.
  const Bitboard black_span = fill_south(bp | (sideways(bp) >> 8));
  const Bitboard white_span = fill_north(wp | (sideways(wp) << 8));
  e.white_passed = wp & ~black_span;
  e.black_passed = bp & ~white_span;

  // Support: the adjacent files from a pawn's own rank forward. A pawn
  // outside its own side's support has no neighbour level with or behind it.
  e.white_weak = wp & ~fill_north(sideways(wp));
  e.black_weak = bp & ~fill_south(sideways(bp));

  e.key = pos.pawn_key;
}

const PawnEntry& analyse_pawns(const Position& pos, SearchStats& stats, const EvalCaches& caches) {
  stats.pawn_eval_calls += 1;
  PawnEntry& e = caches.pawns[pos.pawn_key & (PAWN_CACHE_SIZE - 1)];
  // The key alone decides: a pawnless position has key 0 and finds the start
  // content, which is its correct entry.
  if (e.key == pos.pawn_key) {
    stats.pawn_cache_hits += 1;
    return e;
  }
  compute_pawn_entry(pos, e);
  return e;
}
