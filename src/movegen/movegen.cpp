// Strictly legal move generation. Pins are found once per list and confine
// a pinned piece to the line joining it to its king; king targets and
// castling squares are tested with the king lifted off `occupied`; a side in
// check gets the evasion generator. No move is made to test legality, so
// perft may count the last ply straight from the list.
//
// Every bitboard loop takes the lowest square first. That fixes the order of
// the list (pieces of a kind by increasing from-square, the targets of one
// piece by increasing to-square), and the search's node counts depend on it.
#include "movegen/movegen.h"

#include "position/tables.h"

namespace {

// Step from a pinned piece towards its pinner or its king, per line
// (rank, file, anti-diagonal, diagonal). For a pawn this is the one square
// a pin leaves it: along a rank or file that square is no capture target.
constexpr int pin_step[2][4] = {{1, 8, 7, 9}, {-1, -8, -7, -9}};

constexpr Bitboard rank_bb(int rank) { return RANK_1 << (8 * rank); }
constexpr Bitboard file_bb(int file) { return FILE_A << file; }

// The generators below write through a local cursor `out` and return it;
// the entry points store it back into the list once.

inline ScoredMove* add(ScoredMove* out, Move m) {
  out->move = m;
  return out + 1;
}

// Queen, rook, bishop, knight.
inline ScoredMove* add_promotions(ScoredMove* out, int to, int from, int captured) {
  const Move base = encode_move(to, from, captured, PAWN);
  out[0].move = base | Move(QUEEN) << 18;
  out[1].move = base | Move(ROOK) << 18;
  out[2].move = base | Move(BISHOP) << 18;
  out[3].move = base | Move(KNIGHT) << 18;
  return out + 4;
}

// The ep flag of a double push over `over`: set when a pawn of the other
// side stands beside the landing square, except when it is the only one and
// taking en passant would open the rank between the other king and one of
// our rooks or queens.
inline bool double_push_ep_flag(const Position& pos, int us, int over) {
  const int them = us ^ 1;
  const Bitboard capturers =
      pos.pieces[them][PAWN] & pawn_attacks[over][us] & rank_bb(double_push_rank[us]);
  if (!capturers) return false;
  if (capturers & (capturers - 1)) return true;
  // The pushing pawn still stands on its start square, so the landing
  // square is empty, as it would be after the capture.
  const Bitboard rank = line_attack(bit_scan(capturers), LINE_RANK, pos.occupied);
  return !((rank & pos.pieces[them][KING]) &&
           (rank & (pos.pieces[us][ROOK] | pos.pieces[us][QUEEN])));
}

inline ScoredMove* add_double_push(ScoredMove* out, const Position& pos, int us, int from,
                                   int over) {
  const int to = over + pawn_forward_step[us];
  return add(out, encode_move(to, from, 0, PAWN, 0, double_push_ep_flag(pos, us, over)));
}

ScoredMove* pawn_captures(const Position& pos, Bitboard pinned, ScoredMove* out) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  const Bitboard enemies = pos.pieces[them][0];
  const int ep = pos.ep_square;
  const Bitboard ep_capturers = ep != NO_SQUARE ? pawn_attacks[ep][them] : 0;
  const Bitboard ep_bb = ep != NO_SQUARE ? square_bb(ep) : 0;
  for (Bitboard pawns = pos.pieces[us][PAWN]; pawns; pawns &= pawns - 1) {
    const int s = bit_scan(pawns);
    Bitboard targets = pawn_attacks[s][us] & enemies;
    if (ep_capturers & square_bb(s)) targets |= ep_bb;
    // The pin line of a pinned piece always runs to its king.
    if (pinned & square_bb(s)) targets &= square_bb(s + pin_step[us][line_kind[s][king]]);
    for (; targets; targets &= targets - 1) {
      const int t = bit_scan(targets);
      if (rank_of(t) == promotion_rank[us])
        out = add_promotions(out, t, s, pos.board[t]);
      else
        out = add(out, encode_move(t, s, pos.board[t], PAWN));
    }
  }
  return out;
}

// Pawns by increasing square, each with its single push and then its double
// push. A pinned pawn pushes only along its king's file.
ScoredMove* pawn_pushes(const Position& pos, Bitboard pinned, ScoredMove* out) {
  const int us = pos.side_to_move;
  const int king = pos.king_square[us];
  const int step = pawn_forward_step[us];
  const Bitboard empty = ~pos.occupied;
  const Bitboard movable = pos.pieces[us][PAWN] & ~(pinned & ~file_bb(file_of(king)));
  // From-squares of the pawns whose next square is empty, and of those
  // whose double-push landing square is empty too.
  Bitboard singles, doubles;
  if (us == WHITE) {
    singles = movable & (empty >> 8);
    doubles = singles & rank_bb(1) & (empty >> 16);
  } else {
    singles = movable & (empty << 8);
    doubles = singles & rank_bb(6) & (empty << 16);
  }
  for (; singles; singles &= singles - 1) {
    const int s = bit_scan(singles);
    const int t1 = s + step;
    if (rank_of(t1) == promotion_rank[us]) {
      out = add_promotions(out, t1, s, 0);
      continue;
    }
    out = add(out, encode_move(t1, s, 0, PAWN));
    if (doubles & square_bb(s)) out = add_double_push(out, pos, us, s, t1);
  }
  return out;
}

// Knights: a pinned knight never moves. `Captures` selects the enemy pieces
// as targets (with the captured kind) or the empty squares.
template <bool Captures>
ScoredMove* knight_moves(const Position& pos, Bitboard pinned, ScoredMove* out) {
  const int us = pos.side_to_move;
  const Bitboard targets = Captures ? pos.pieces[us ^ 1][0] : ~pos.occupied;
  for (Bitboard knights = pos.pieces[us][KNIGHT] & ~pinned; knights; knights &= knights - 1) {
    const int s = bit_scan(knights);
    const Move base = encode_move(0, s, 0, KNIGHT);
    for (Bitboard t = knight_attacks[s] & targets; t; t &= t - 1) {
      const int to = bit_scan(t);
      out = add(out, base | Move(to) | (Captures ? Move(pos.board[to]) << 12 : 0));
    }
  }
  return out;
}

// Sliders of one kind. A pinned slider keeps only its attack along the pin
// line, and only when its kind moves along that line; towards the king that
// set ends on our own king (never a target), the other way on the pinner.
template <int Kind, bool Captures>
ScoredMove* slider_moves(const Position& pos, Bitboard pinned, ScoredMove* out) {
  const int us = pos.side_to_move;
  const int king = pos.king_square[us];
  const Bitboard occupied = pos.occupied;
  const Bitboard targets = Captures ? pos.pieces[us ^ 1][0] : ~occupied;
  for (Bitboard pieces = pos.pieces[us][Kind]; pieces; pieces &= pieces - 1) {
    const int s = bit_scan(pieces);
    Bitboard attacks;
    if (!(pinned & square_bb(s))) {
      attacks = Kind == BISHOP ? bishop_attacks(s, occupied)
                : Kind == ROOK ? rook_attacks(s, occupied)
                               : queen_attacks(s, occupied);
    } else {
      const int k = line_kind[s][king];
      if (Kind == BISHOP && k < LINE_ANTIDIAGONAL) continue;
      if (Kind == ROOK && k > LINE_FILE) continue;
      attacks = line_attack(s, k, occupied);
    }
    const Move base = encode_move(0, s, 0, Kind);
    for (Bitboard t = attacks & targets; t; t &= t - 1) {
      const int to = bit_scan(t);
      out = add(out, base | Move(to) | (Captures ? Move(pos.board[to]) << 12 : 0));
    }
  }
  return out;
}

// King steps onto `targets`, each tested with the king lifted so that a
// square behind the king on a checking line counts as attacked.
ScoredMove* king_steps(Position& pos, Bitboard targets, ScoredMove* out) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  const Bitboard saved = pos.occupied;
  pos.occupied &= ~square_bb(king);
  const Move base = encode_move(0, king, 0, KING);
  for (Bitboard t = king_attacks[king] & targets; t; t &= t - 1) {
    const int to = bit_scan(t);
    if (!attackers_to(them, to, pos)) out = add(out, base | Move(to) | Move(pos.board[to]) << 12);
  }
  pos.occupied = saved;
  return out;
}

ScoredMove* king_captures(Position& pos, ScoredMove* out) {
  return king_steps(pos, pos.pieces[pos.side_to_move ^ 1][0], out);
}

// Standard and Chess960 castling alike: the king's start and the rook squares
// come from the position, the destinations are fixed.
ScoredMove* castling_and_king_moves(Position& pos, ScoredMove* out) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = bit_scan(pos.pieces[us][KING]);
  const CastlingSquares& cs = pos.castling_squares[us];
  if (!pos.in_check && king == cs.king_start && (pos.castling_info & (us == WHITE ? 3 : 12))) {
    for (int side = 0; side < 2; ++side) {
      const int right = castling_right[us][side];
      if (!(pos.castling_info & right)) continue;
      const int rook = side == 0 ? cs.kingside_rook : cs.queenside_rook;
      const Bitboard king_bb = square_bb(king), rook_bb = square_bb(rook);
      if (path_squares(rook, rook_castle_destination[us][side]) & ~king_bb & pos.occupied) continue;
      const Bitboard king_path = path_squares(king, king_castle_destination[us][side]);
      if (king_path & ~rook_bb & pos.occupied) continue;
      // A king already on its destination still needs its own square tested:
      // the rook leaving it can uncover an attack along the rank.
      const Bitboard tested = king_path ? king_path : king_bb;
      const Bitboard saved = pos.occupied;
      pos.occupied &= ~(king_bb | rook_bb);
      bool safe = true;
      for (Bitboard p = tested; p && safe; p &= p - 1) safe = !attackers_to(them, bit_scan(p), pos);
      pos.occupied = saved;
      if (safe) out = add(out, Move(right));
    }
  }
  return king_steps(pos, ~pos.occupied, out);
}

ScoredMove* captures(Position& pos, Bitboard pinned, ScoredMove* out) {
  out = pawn_captures(pos, pinned, out);
  out = knight_moves<true>(pos, pinned, out);
  out = slider_moves<BISHOP, true>(pos, pinned, out);
  out = slider_moves<ROOK, true>(pos, pinned, out);
  out = slider_moves<QUEEN, true>(pos, pinned, out);
  return king_captures(pos, out);
}

ScoredMove* quiet_moves(Position& pos, Bitboard pinned, ScoredMove* out) {
  out = pawn_pushes(pos, pinned, out);
  out = knight_moves<false>(pos, pinned, out);
  out = slider_moves<BISHOP, false>(pos, pinned, out);
  out = slider_moves<ROOK, false>(pos, pinned, out);
  out = slider_moves<QUEEN, false>(pos, pinned, out);
  return castling_and_king_moves(pos, out);
}

ScoredMove* evasions(Position& pos, Bitboard pinned, ScoredMove* out) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  // 1. Who gives check.
  const Bitboard checkers = attackers_to(them, king, pos);

  // 2. The king takes whatever it safely can, checker or not.
  out = king_captures(pos, out);

  // 3. Against a single checker: take it, take it en passant, or block.
  //    A pinned piece can do none of these legally.
  if (checkers && !(checkers & (checkers - 1))) {
    const int c = bit_scan(checkers);
    const int captured = pos.board[c];

    // 3.1 Captures of the checker.
    const Bitboard capturers = attackers_to(us, c, pos) & ~pos.pieces[us][KING] & ~pinned;
    for (Bitboard f = capturers; f; f &= f - 1) {
      const int from = bit_scan(f);
      const int piece = pos.board[from];
      if (piece == PAWN && rank_of(c) == promotion_rank[us])
        out = add_promotions(out, c, from, captured);
      else
        out = add(out, encode_move(c, from, captured, piece));
    }

    // 3.2 The checker is the pawn that has just double-pushed.
    const int ep = pos.ep_square;
    if (ep != NO_SQUARE && captured == PAWN && c == ep + pawn_back_step[us]) {
      for (Bitboard f = pawn_attacks[ep][them] & pos.pieces[us][PAWN] & ~pinned; f; f &= f - 1)
        out = add(out, encode_move(ep, bit_scan(f), 0, PAWN));
    }

    // 3.3 Interpositions on the squares between checker and king.
    for (Bitboard b = between_squares(c, king); b; b &= b - 1) {
      const int to = bit_scan(b);
      for (Bitboard f = interposers_to(us, to, pos) & ~pinned; f; f &= f - 1) {
        const int from = bit_scan(f);
        const int piece = pos.board[from];
        if (piece == PAWN && rank_of(to) == promotion_rank[us])
          out = add_promotions(out, to, from, 0);
        else if (piece == PAWN && (to - from == 16 || from - to == 16))
          out = add_double_push(out, pos, us, from, to + pawn_back_step[us]);
        else
          out = add(out, encode_move(to, from, 0, piece));
      }
    }
  }

  // 4. King steps (castling is never possible in check).
  return king_steps(pos, ~pos.occupied, out);
}

inline void finish(MoveList& list, ScoredMove* first, ScoredMove* out) {
  list.end = out;
  list.count = list.sort_limit = int32_t(out - first);
}

}  // namespace

void init_move_list(MoveList& list, ScoredMove* first, Position& pos) {
  list.begin = list.end = list.cursor = first;
  first->move = 0;
  first->score = NO_SCORE;
  list.count = list.picked = list.sort_limit = 0;
  list.hash_move = 0;
  list.pinned = 0;
  list.position = &pos;
}

void generate_moves(MoveList& list) {
  Position& pos = *list.position;
  ScoredMove* const first = list.end;
  const Bitboard pinned = pinned_pieces(pos.side_to_move, pos.king_square[pos.side_to_move], pos);
  list.pinned = pinned;
  ScoredMove* out;
  if (pos.in_check) {
    out = evasions(pos, pinned, first);
  } else {
    out = captures(pos, pinned, first);
    out = quiet_moves(pos, pinned, out);
  }
  finish(list, first, out);
}

void generate_quiescence_moves(MoveList& list) {
  Position& pos = *list.position;
  ScoredMove* const first = list.end;
  const Bitboard pinned = pinned_pieces(pos.side_to_move, pos.king_square[pos.side_to_move], pos);
  list.pinned = pinned;
  ScoredMove* out = pawn_pushes(pos, pinned, first);
  out = captures(pos, pinned, out);
  finish(list, first, out);
}

// For each line through the king: the first pieces of `colour` seen from the
// king are the candidates; an enemy slider of that line whose own first piece
// along the line is a candidate pins it. Looking through the candidates from
// the king finds exactly those sliders.
Bitboard pinned_pieces(int colour, int king_sq, const Position& pos) {
  const Bitboard* enemy = pos.pieces[colour ^ 1];
  const Bitboard straight = enemy[ROOK] | enemy[QUEEN];
  const Bitboard diagonal = enemy[BISHOP] | enemy[QUEEN];
  const Bitboard occupied = pos.occupied;
  Bitboard pinned = 0;
  for (int line = 0; line < 4; ++line) {
    const Bitboard candidates = line_attack(king_sq, line, occupied) & pos.pieces[colour][0];
    if (!candidates) continue;
    const Bitboard sliders = line < LINE_ANTIDIAGONAL ? straight : diagonal;
    for (Bitboard p = line_attack(king_sq, line, occupied & ~candidates) & sliders; p; p &= p - 1)
      pinned |= line_attack(bit_scan(p), line, occupied) & candidates;
  }
  return pinned;
}

Bitboard interposers_to(int colour, int sq, const Position& pos) {
  const Bitboard* own = pos.pieces[colour];
  Bitboard result = 0;
  const int behind = sq + pawn_back_step[colour];
  if (behind >= 0 && behind < 64) {
    if (own[PAWN] & square_bb(behind)) {
      result = square_bb(behind);
    } else if (!(pos.occupied & square_bb(behind)) && rank_of(sq) == double_push_rank[colour]) {
      result = own[PAWN] & square_bb(behind + pawn_back_step[colour]);
    }
  }
  result |= bishop_attacks(sq, pos.occupied) & (own[BISHOP] | own[QUEEN]);
  result |= rook_attacks(sq, pos.occupied) & (own[ROOK] | own[QUEEN]);
  result |= knight_attacks[sq] & own[KNIGHT];
  return result;
}
