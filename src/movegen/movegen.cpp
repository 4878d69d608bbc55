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

constexpr int promotion_kinds[4] = {QUEEN, ROOK, BISHOP, KNIGHT};

inline void add(MoveList& list, Move m) {
  list.end->move = m;
  ++list.end;
}

inline void add_promotions(MoveList& list, int to, int from, int captured) {
  for (int kind : promotion_kinds) add(list, encode_move(to, from, captured, PAWN, kind));
}

// The ep flag of a double push from `from` over `over`: set when a pawn of
// the other side stands beside the landing square, except when it is the
// only one and taking en passant would open the rank between the other
// king and one of our rooks or queens.
inline bool double_push_ep_flag(const Position& pos, int us, int over) {
  const int them = us ^ 1;
  const Bitboard capturers =
      pos.pieces[them][PAWN] & pawn_attacks[over][us] & (RANK_1 << (8 * double_push_rank[us]));
  if (!capturers) return false;
  if (capturers & (capturers - 1)) return true;
  // The pushing pawn still stands on its start square, so the landing
  // square is empty, as it would be after the capture.
  const Bitboard rank = line_attack(bit_scan(capturers), LINE_RANK, pos.occupied);
  return !((rank & pos.pieces[them][KING]) &&
           (rank & (pos.pieces[us][ROOK] | pos.pieces[us][QUEEN])));
}

inline void add_double_push(MoveList& list, const Position& pos, int us, int from, int over) {
  const int to = over + pawn_forward_step[us];
  add(list, encode_move(to, from, 0, PAWN, 0, double_push_ep_flag(pos, us, over)));
}

void pawn_captures(MoveList& list) {
  const Position& pos = *list.position;
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  const Bitboard enemies = pos.pieces[them][0];
  const int ep = pos.ep_square;
  const Bitboard ep_capturers = ep != NO_SQUARE ? pawn_attacks[ep][them] : 0;
  for (Bitboard pawns = pos.pieces[us][PAWN]; pawns; pawns &= pawns - 1) {
    const int s = bit_scan(pawns);
    Bitboard targets = pawn_attacks[s][us] & enemies;
    if (ep_capturers & square_bb(s)) targets |= square_bb(ep);
    if (list.pinned & square_bb(s)) {
      // A pin of a pawn is never along line 4: the pin line runs to its king.
      targets &= square_bb(s + pin_step[us][line_kind[s][king]]);
    }
    for (; targets; targets &= targets - 1) {
      const int t = bit_scan(targets);
      const int captured = pos.board[t];
      if (rank_of(t) == promotion_rank[us])
        add_promotions(list, t, s, captured);
      else
        add(list, encode_move(t, s, captured, PAWN));
    }
  }
}

void pawn_pushes(MoveList& list) {
  const Position& pos = *list.position;
  const int us = pos.side_to_move;
  const int king = pos.king_square[us];
  const int step = pawn_forward_step[us];
  for (Bitboard pawns = pos.pieces[us][PAWN]; pawns; pawns &= pawns - 1) {
    const int s = bit_scan(pawns);
    const int t1 = s + step;
    if (pos.occupied & square_bb(t1)) continue;
    if ((list.pinned & square_bb(s)) && line_kind[s][king] != LINE_FILE) continue;
    if (rank_of(t1) == promotion_rank[us]) {
      add_promotions(list, t1, s, 0);
      continue;
    }
    add(list, encode_move(t1, s, 0, PAWN));
    const int t2 = t1 + step;
    if (rank_of(t2) == double_push_rank[us] && !(pos.occupied & square_bb(t2)))
      add_double_push(list, pos, us, s, t1);
  }
}

// Knights: a pinned knight never moves.
void knight_moves(MoveList& list, Bitboard target_set) {
  const Position& pos = *list.position;
  const int us = pos.side_to_move;
  for (Bitboard knights = pos.pieces[us][KNIGHT] & ~list.pinned; knights; knights &= knights - 1) {
    const int s = bit_scan(knights);
    for (Bitboard t = knight_attacks[s] & target_set; t; t &= t - 1) {
      const int to = bit_scan(t);
      add(list, encode_move(to, s, pos.board[to], KNIGHT));
    }
  }
}

// Sliders of one kind. A pinned slider keeps only its attack along the pin
// line, and only when its kind moves along that line; towards the king that
// set ends on our own king (never a target), the other way on the pinner.
template <int Kind>
void slider_moves(MoveList& list, Bitboard target_set) {
  const Position& pos = *list.position;
  const int us = pos.side_to_move;
  const int king = pos.king_square[us];
  const Bitboard occupied = pos.occupied;
  for (Bitboard pieces = pos.pieces[us][Kind]; pieces; pieces &= pieces - 1) {
    const int s = bit_scan(pieces);
    Bitboard attacks;
    if (!(list.pinned & square_bb(s))) {
      attacks = Kind == BISHOP ? bishop_attacks(s, occupied)
                : Kind == ROOK ? rook_attacks(s, occupied)
                               : queen_attacks(s, occupied);
    } else {
      const int k = line_kind[s][king];
      if (Kind == BISHOP && k < LINE_ANTIDIAGONAL) continue;
      if (Kind == ROOK && k > LINE_FILE) continue;
      attacks = line_attack(s, k, occupied);
    }
    for (Bitboard t = attacks & target_set; t; t &= t - 1) {
      const int to = bit_scan(t);
      add(list, encode_move(to, s, pos.board[to], Kind));
    }
  }
}

// King steps onto `target_set`, each tested with the king lifted so that a
// square behind the king on a checking line counts as attacked.
void king_steps(MoveList& list, Bitboard target_set) {
  Position& pos = *list.position;
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  const Bitboard saved = pos.occupied;
  pos.occupied &= ~square_bb(king);
  for (Bitboard t = king_attacks[king] & target_set; t; t &= t - 1) {
    const int to = bit_scan(t);
    if (!attackers_to(them, to, pos)) add(list, encode_move(to, king, pos.board[to], KING));
  }
  pos.occupied = saved;
}

void king_captures(MoveList& list) {
  const Position& pos = *list.position;
  king_steps(list, pos.pieces[pos.side_to_move ^ 1][0]);
}

// Standard and Chess960 castling alike: the king's start and the rook squares
// come from the position, the destinations are fixed.
void castling_and_king_moves(MoveList& list) {
  Position& pos = *list.position;
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = bit_scan(pos.pieces[us][KING]);
  const CastlingSquares& cs = pos.castling_squares[us];
  if (!pos.in_check && king == cs.king_start) {
    for (int side = 0; side < 2; ++side) {
      const int right = castling_right[us][side];
      if (!(pos.castling_info & right)) continue;
      const int rook = side == 0 ? cs.kingside_rook : cs.queenside_rook;
      const Bitboard king_bb = square_bb(king), rook_bb = square_bb(rook);
      if (path_squares(rook, rook_castle_destination[us][side]) & ~king_bb & pos.occupied) continue;
      const Bitboard king_path = path_squares(king, king_castle_destination[us][side]);
      if (king_path & ~rook_bb & pos.occupied) continue;
      const Bitboard saved = pos.occupied;
      pos.occupied &= ~(king_bb | rook_bb);
      bool safe = true;
      for (Bitboard p = king_path; p && safe; p &= p - 1)
        safe = !attackers_to(them, bit_scan(p), pos);
      pos.occupied = saved;
      if (safe) add(list, Move(right));
    }
  }
  king_steps(list, ~pos.occupied);
}

void captures(MoveList& list) {
  const Position& pos = *list.position;
  const Bitboard enemies = pos.pieces[pos.side_to_move ^ 1][0];
  pawn_captures(list);
  knight_moves(list, enemies);
  slider_moves<BISHOP>(list, enemies);
  slider_moves<ROOK>(list, enemies);
  slider_moves<QUEEN>(list, enemies);
  king_captures(list);
}

void quiet_moves(MoveList& list) {
  const Position& pos = *list.position;
  const Bitboard empty = ~pos.occupied;
  pawn_pushes(list);
  knight_moves(list, empty);
  slider_moves<BISHOP>(list, empty);
  slider_moves<ROOK>(list, empty);
  slider_moves<QUEEN>(list, empty);
  castling_and_king_moves(list);
}

void evasions(MoveList& list) {
  Position& pos = *list.position;
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  // 1. Who gives check.
  const Bitboard checkers = attackers_to(them, king, pos);

  // 2. The king takes whatever it safely can, checker or not.
  king_captures(list);

  // 3. Against a single checker: take it, take it en passant, or block.
  //    A pinned piece can do none of these legally.
  if (checkers && !(checkers & (checkers - 1))) {
    const int c = bit_scan(checkers);
    const int captured = pos.board[c];

    // 3.1 Captures of the checker.
    const Bitboard capturers = attackers_to(us, c, pos) & ~pos.pieces[us][KING] & ~list.pinned;
    for (Bitboard f = capturers; f; f &= f - 1) {
      const int from = bit_scan(f);
      const int piece = pos.board[from];
      if (piece == PAWN && rank_of(c) == promotion_rank[us])
        add_promotions(list, c, from, captured);
      else
        add(list, encode_move(c, from, captured, piece));
    }

    // 3.2 The checker is the pawn that has just double-pushed.
    const int ep = pos.ep_square;
    if (ep != NO_SQUARE && captured == PAWN && c == ep + pawn_back_step[us]) {
      for (Bitboard f = pawn_attacks[ep][them] & pos.pieces[us][PAWN] & ~list.pinned; f; f &= f - 1)
        add(list, encode_move(ep, bit_scan(f), 0, PAWN));
    }

    // 3.3 Interpositions on the squares between checker and king.
    for (Bitboard b = between_squares(c, king); b; b &= b - 1) {
      const int to = bit_scan(b);
      for (Bitboard f = interposers_to(us, to, pos) & ~list.pinned; f; f &= f - 1) {
        const int from = bit_scan(f);
        const int piece = pos.board[from];
        if (piece == PAWN && rank_of(to) == promotion_rank[us])
          add_promotions(list, to, from, 0);
        else if (piece == PAWN && (to - from == 16 || from - to == 16))
          add_double_push(list, pos, us, from, to + pawn_back_step[us]);
        else
          add(list, encode_move(to, from, 0, piece));
      }
    }
  }

  // 4. King steps (castling is never possible in check).
  king_steps(list, ~pos.occupied);
}

inline void finish(MoveList& list, ScoredMove* first) {
  list.count = list.sort_limit = int32_t(list.end - first);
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
  list.pinned = pinned_pieces(pos.side_to_move, pos.king_square[pos.side_to_move], pos);
  if (pos.in_check) {
    evasions(list);
  } else {
    captures(list);
    quiet_moves(list);
  }
  finish(list, first);
}

void generate_quiescence_moves(MoveList& list) {
  Position& pos = *list.position;
  ScoredMove* const first = list.end;
  list.pinned = pinned_pieces(pos.side_to_move, pos.king_square[pos.side_to_move], pos);
  pawn_pushes(list);
  captures(list);
  finish(list, first);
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
