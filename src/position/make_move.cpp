// Making and taking back moves with incremental keys and sums.
#include <cassert>
#include <cstring>

#include "position/attacks.h"
#include "position/position.h"
#include "position/tables.h"

namespace {

inline void put(Position& pos, int colour, int kind, int sq) {
  pos.pieces[colour][kind] |= square_bb(sq);
  pos.pieces[colour][0] |= square_bb(sq);
}

inline void lift(Position& pos, int colour, int kind, int sq) {
  pos.pieces[colour][kind] &= ~square_bb(sq);
  pos.pieces[colour][0] &= ~square_bb(sq);
}

// A rook leaving or lost from a castling square takes that right with it.
inline void clear_rook_right(Position& pos, int colour, int sq) {
  const CastlingSquares& cs = pos.castling_squares[colour];
  if (sq == cs.kingside_rook)
    pos.castling_info &= ~castling_right[colour][0];
  else if (sq == cs.queenside_rook)
    pos.castling_info &= ~castling_right[colour][1];
}

// The checkers after an ordinary move (no castling, no en passant, not the
// null move) by side `c`: the moved piece itself, and the sliders on the
// line from the king through the square it left. Nothing else can have
// started to attack the king: the side not to move is never in check, and a
// piece arriving on a square only blocks lines.
inline Bitboard checkers_after(const Position& pos, int c, int from, int to, int kind) {
  const int king = pos.king_square[c ^ 1];
  const Bitboard* own = pos.pieces[c];
  Bitboard checkers = 0;
  switch (kind) {
    case PAWN:
      if (pawn_attacks[to][c] & square_bb(king)) checkers = square_bb(to);
      break;
    case KNIGHT:
      if (knight_attacks[to] & square_bb(king)) checkers = square_bb(to);
      break;
    case BISHOP:
    case ROOK:
    case QUEEN: {
      const int line = line_kind[to][king];
      const bool moves_along = kind == QUEEN || (kind == ROOK) == (line < LINE_ANTIDIAGONAL);
      if (line != NO_LINE && moves_along && (line_attack(to, line, pos.occupied) & square_bb(king)))
        checkers = square_bb(to);
      break;
    }
    default:
      break;
  }
  const int line = line_kind[from][king];
  if (line != NO_LINE) {
    const Bitboard sliders =
        line < LINE_ANTIDIAGONAL ? own[ROOK] | own[QUEEN] : own[BISHOP] | own[QUEEN];
    checkers |= line_attack(king, line, pos.occupied) & sliders;
  }
  return checkers;
}

// Castling, kept out of line: it is rare, and inlined its many squares
// would cost every other make and take-back registers to save. Both pieces
// are lifted before either is put, so Chess960 cases in which the king and
// rook squares overlap come out right.
[[gnu::noinline]] void make_castling(Position& pos, int c, int side) {
  const int king_from = pos.castling_squares[c].king_start;
  const int rook_from = castling_rook(pos.castling_squares[c], side);
  const int king_to = king_castle_destination[c][side];
  const int rook_to = rook_castle_destination[c][side];
  lift(pos, c, KING, king_from);
  lift(pos, c, ROOK, rook_from);
  pos.board[king_from] = pos.board[rook_from] = NONE;
  pos.hash_key ^= piece_keys[c][KING][king_from] ^ piece_keys[c][ROOK][rook_from];
  pos.posq[c] -= piece_square[c][KING][king_from] + piece_square[c][ROOK][rook_from];
  put(pos, c, KING, king_to);
  put(pos, c, ROOK, rook_to);
  pos.board[king_to] = KING;
  pos.board[rook_to] = ROOK;
  pos.hash_key ^= piece_keys[c][KING][king_to] ^ piece_keys[c][ROOK][rook_to];
  pos.posq[c] += piece_square[c][KING][king_to] + piece_square[c][ROOK][rook_to];
  pos.king_square[c] = int8_t(king_to);
  pos.castling_info &= ~colour_castling_rights[c];
}

[[gnu::noinline]] void take_back_castling(Position& pos, int c, int side) {
  const int king_to = king_castle_destination[c][side];
  const int rook_to = rook_castle_destination[c][side];
  const int king_from = pos.castling_squares[c].king_start;
  const int rook_from = castling_rook(pos.castling_squares[c], side);
  lift(pos, c, KING, king_to);
  lift(pos, c, ROOK, rook_to);
  pos.board[king_to] = pos.board[rook_to] = NONE;
  put(pos, c, KING, king_from);
  put(pos, c, ROOK, rook_from);
  pos.board[king_from] = KING;
  pos.board[rook_from] = ROOK;
  pos.king_square[c] = int8_t(king_from);
}

// The undo record of the move about to be made: everything take_back
// restores without recomputing. The clocks advance, and the old en-passant
// state leaves the key.
inline UndoRecord& push_undo_record(Position& pos, Move m) {
  UndoRecord& record = pos.history[pos.history_count++];
  record.move = m;
  record.hash_key = pos.hash_key;
  record.pawn_key = pos.pawn_key;
  record.posq[WHITE] = pos.posq[WHITE];
  record.posq[BLACK] = pos.posq[BLACK];
  record.halfmove_count = pos.halfmove_count;
  record.ep_square = pos.ep_square;
  record.castling_info = pos.castling_info;
  record.in_check = pos.in_check;
  ++pos.halfmove_count;
  if (pos.side_to_move == BLACK) ++pos.movenumber;
  if (pos.ep_square != NO_SQUARE) pos.hash_key ^= ep_key;
  return record;
}

// A piece of side `o` taken on `to` leaves its bitboards, keys and sums; a
// rook taken on its castling square takes that right with it. A capture
// resets the fifty-move clock.
inline void remove_captured(Position& pos, int o, int captured, int to) {
  lift(pos, o, captured, to);
  pos.hash_key ^= piece_keys[o][captured][to];
  if (captured == PAWN) pos.pawn_key ^= piece_keys[o][PAWN][to];
  pos.posq[o] -= piece_square[o][captured][to];
  pos.material[o] -= piece_value[captured];
  pos.halfmove_count = 0;
  if (captured == ROOK) clear_rook_right(pos, o, to);
}

// A pawn of side `c` from `from` to `to`: promoting, taking en passant on
// the square the last double push opened (`ep_before`), or pushing two
// squares with the flag that opens one. Returns the new en-passant square.
inline int move_pawn(Position& pos, int c, Move m, int from, int to, int promotion, int ep_before) {
  const int o = c ^ 1;
  int new_ep = NO_SQUARE;
  lift(pos, c, PAWN, from);
  pos.hash_key ^= piece_keys[c][PAWN][from];
  pos.pawn_key ^= piece_keys[c][PAWN][from];
  pos.posq[c] -= piece_square[c][PAWN][from];
  if (promotion) {
    put(pos, c, promotion, to);
    pos.board[to] = int8_t(promotion);
    pos.hash_key ^= piece_keys[c][promotion][to];
    pos.material[c] += piece_value[promotion] - piece_value[PAWN];
    pos.posq[c] += piece_square[c][promotion][to];
  } else {
    put(pos, c, PAWN, to);
    pos.hash_key ^= piece_keys[c][PAWN][to];
    pos.pawn_key ^= piece_keys[c][PAWN][to];
    pos.posq[c] += piece_square[c][PAWN][to];
    if (to == ep_before) {
      const int victim = to + pawn_back_step[c];
      lift(pos, o, PAWN, victim);
      pos.board[victim] = NONE;
      pos.hash_key ^= piece_keys[o][PAWN][victim];
      pos.pawn_key ^= piece_keys[o][PAWN][victim];
      pos.posq[o] -= piece_square[o][PAWN][victim];
      pos.material[o] -= piece_value[PAWN];
    } else if (move_has_ep_flag(m)) {
      new_ep = to + pawn_back_step[c];
      pos.hash_key ^= ep_key;
    }
  }
  pos.halfmove_count = 0;
  return new_ep;
}

// Any other piece of side `c`. A king's move gives up both of its side's
// rights, a rook leaving its castling square that one.
inline void move_other_piece(Position& pos, int c, int piece, int from, int to) {
  if (piece == KING) {
    pos.king_square[c] = int8_t(to);
    pos.castling_info &= ~colour_castling_rights[c];
  }
  lift(pos, c, piece, from);
  put(pos, c, piece, to);
  pos.hash_key ^= piece_keys[c][piece][from] ^ piece_keys[c][piece][to];
  pos.posq[c] += piece_square[c][piece][to] - piece_square[c][piece][from];
  if (piece == ROOK) clear_rook_right(pos, c, from);
}

// What every move ends with: the other side to move, the occupancy, the new
// en-passant square, and the side and rights in the key (the rights' key
// changes only when a right was lost).
inline void finish_move(Position& pos, const UndoRecord& record, int new_ep) {
  pos.side_to_move ^= 1;
  pos.occupied = pos.pieces[WHITE][0] | pos.pieces[BLACK][0];
  pos.ep_square = new_ep;
  pos.hash_key ^= side_key;
  if (pos.castling_info != record.castling_info)
    pos.hash_key ^= castling_keys[record.castling_info] ^ castling_keys[pos.castling_info];
}

}  // namespace

Bitboard make_move(Position& pos, Move m) {
  const int c = pos.side_to_move, o = c ^ 1;
  UndoRecord& record = push_undo_record(pos, m);
  int new_ep = NO_SQUARE;
  // Set for the moves whose checkers come from checkers_after.
  bool ordinary = false;
  int moved_from = 0, moved_to = 0, moved_kind = 0;

  if (is_castling(m)) {
    make_castling(pos, c, castling_side(m));
  } else if (m != NULL_MOVE) {
    const int to = move_to(m), from = move_from(m);
    const int captured = move_captured(m), piece = move_piece(m), promotion = move_promotion(m);
    ordinary = !(piece == PAWN && to == record.ep_square);
    moved_from = from;
    moved_to = to;
    moved_kind = promotion ? promotion : piece;
    pos.board[from] = NONE;
    pos.board[to] = int8_t(piece);
    if (captured) remove_captured(pos, o, captured, to);
    if (piece == PAWN)
      new_ep = move_pawn(pos, c, m, from, to, promotion, record.ep_square);
    else
      move_other_piece(pos, c, piece, from, to);
  }
  finish_move(pos, record, new_ep);

  // A null move gives no check: the side passing had the move, so the
  // other king was not attacked and nothing has moved since.
  Bitboard checkers = 0;
  if (ordinary)
    checkers = checkers_after(pos, c, moved_from, moved_to, moved_kind);
  else if (m != NULL_MOVE)
    checkers = attackers_to(c, pos.king_square[o], pos);
  // Exact after every legal move. A move that leaves the mover's own king
  // attacked (the fuzzers' reference generator plays such moves to find out
  // that they are illegal) may put king beside king, which is no check the
  // shortcut looks for.
  assert(attackers_to(o, pos.king_square[c], pos) != 0 ||
         checkers == attackers_to(c, pos.king_square[o], pos));
  pos.in_check = checkers ? 1 : 0;
  assert(incremental_fault(pos) == nullptr);
  return checkers;
}

void take_back(Position& pos) {
  if (pos.history_count <= 0) return;
  const UndoRecord& record = pos.history[--pos.history_count];
  const Move m = record.move;
  const int o = pos.side_to_move, c = o ^ 1;
  if (c == BLACK) --pos.movenumber;
  pos.hash_key = record.hash_key;
  pos.pawn_key = record.pawn_key;
  pos.posq[WHITE] = record.posq[WHITE];
  pos.posq[BLACK] = record.posq[BLACK];
  pos.halfmove_count = record.halfmove_count;
  pos.ep_square = record.ep_square;
  pos.castling_info = record.castling_info;
  pos.in_check = record.in_check;

  if (is_castling(m)) {
    take_back_castling(pos, c, castling_side(m));
  } else if (m != NULL_MOVE) {
    const int to = move_to(m), from = move_from(m);
    const int captured = move_captured(m), piece = move_piece(m), promotion = move_promotion(m);
    pos.board[from] = int8_t(piece);
    pos.board[to] = int8_t(captured);
    if (captured) {
      put(pos, o, captured, to);
      pos.material[o] += piece_value[captured];
    }
    switch (piece) {
      case PAWN:
        put(pos, c, PAWN, from);
        if (promotion) {
          lift(pos, c, promotion, to);
          pos.material[c] += piece_value[PAWN] - piece_value[promotion];
        } else {
          lift(pos, c, PAWN, to);
          if (to == pos.ep_square) {
            const int victim = to + pawn_back_step[c];
            put(pos, o, PAWN, victim);
            pos.board[victim] = PAWN;
            pos.material[o] += piece_value[PAWN];
          }
        }
        break;
      case KING:
        pos.king_square[c] = int8_t(from);
        [[fallthrough]];
      default:
        lift(pos, c, piece, to);
        put(pos, c, piece, from);
        break;
    }
  }
  pos.side_to_move = c;
  pos.occupied = pos.pieces[WHITE][0] | pos.pieces[BLACK][0];
  assert(incremental_fault(pos) == nullptr);
}

void trim_history(Position& pos, int keep) {
  if (keep < 0) keep = 0;
  if (pos.history_count <= keep) return;
  const int drop = pos.history_count - keep;
  std::memmove(pos.history, pos.history + drop, sizeof(UndoRecord) * keep);
  pos.history_count = keep;
}
