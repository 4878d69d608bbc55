// The record's invariants, checked against their definitions: the one check
// that make_move's assertions, the fuzz targets and the move-walk tests use.
#include "position/attacks.h"
#include "position/position.h"

// Each stored value is compared with what its reference function computes, and the first mismatch
// in this order is the one reported. The texts are string literals, so the caller may keep the
// pointer and must not free it.
const char* incremental_fault(const Position& pos) {
  if (pos.hash_key != compute_hash_key(pos)) return "hash_key differs from compute_hash_key";
  if (pos.pawn_key != compute_pawn_key(pos)) return "pawn_key differs from compute_pawn_key";
  for (int colour = 0; colour < 2; ++colour) {
    if (pos.material[colour] != compute_material(pos, colour))
      return "material differs from compute_material";
    if (pos.posq[colour] != compute_posq(pos, colour)) return "posq differs from compute_posq";
  }
  if (pos.occupied != (pos.pieces[WHITE][0] | pos.pieces[BLACK][0]))
    return "occupied is not the union of both colours";
  return nullptr;
}

// Bitboards, king squares and field ranges are checked first, because the later steps use them as
// indexes and shift counts.
const char* position_fault(const Position& pos) {
  for (int colour = 0; colour < 2; ++colour) {
    Bitboard all = 0;
    for (int kind = PAWN; kind <= KING; ++kind) {
      // The union holds the kinds already visited, so testing each new kind against it covers
      // every pair.
      if (all & pos.pieces[colour][kind]) return "two kinds of one colour share a square";
      all |= pos.pieces[colour][kind];
    }
    if (all != pos.pieces[colour][0]) return "pieces[colour][0] is not the union of its kinds";
    // The range test comes first so that square_bb gets a real square. Comparing with a one-square
    // board then refuses no king, two kings and a misplaced king alike.
    if (pos.king_square[colour] < 0 || pos.king_square[colour] >= 64 ||
        pos.pieces[colour][KING] != square_bb(pos.king_square[colour]))
      return "not one king on king_square";
  }
  if (pos.pieces[WHITE][0] & pos.pieces[BLACK][0]) return "both colours on one square";
  for (int sq = 0; sq < 64; ++sq) {
    int kind = NONE;
    for (int colour = 0; colour < 2; ++colour)
      for (int k = PAWN; k <= KING; ++k)
        if (pos.pieces[colour][k] & square_bb(sq)) kind = k;
    if (pos.board[sq] != kind) return "board differs from the bitboards";
  }
  if (pos.side_to_move != WHITE && pos.side_to_move != BLACK) return "side_to_move out of range";
  if (pos.castling_info < 0 || pos.castling_info > ALL_CASTLING_RIGHTS)
    return "castling_info out of range";
  if (pos.ep_square < 0 || pos.ep_square > NO_SQUARE) return "ep_square out of range";
  // A count of 1024 is refused too, which keeps history[history_count] inside the array for the
  // next push.
  if (pos.history_count < 0 || pos.history_count >= HISTORY_SIZE)
    return "history_count out of range";
  if (const char* fault = incremental_fault(pos)) return fault;
  const int us = pos.side_to_move;
  // The side check above makes us 0 or 1, so us ^ 1 is the opponent.
  const bool attacked = attackers_to(us ^ 1, pos.king_square[us], pos) != 0;
  if (pos.in_check != (attacked ? 1 : 0)) return "in_check differs from attackers_to";
  if (attackers_to(us, pos.king_square[us ^ 1], pos) != 0)
    return "the side that has just moved is in check";
  return nullptr;
}
