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

// Where no enemy slider stands on the empty-board rays (line_rays), no
// line lookup is needed.
inline Bitboard straight_rays(int sq) {
  return line_rays[sq][LINE_RANK] | line_rays[sq][LINE_FILE];
}
inline Bitboard diagonal_rays(int sq) {
  return line_rays[sq][LINE_ANTIDIAGONAL] | line_rays[sq][LINE_DIAGONAL];
}

// Whether a piece of `colour` attacks `sq` with the squares of `occupied`
// taken as the occupied ones: attackers_to != 0, with the step attackers
// first and a slider lookup only where a slider of that colour stands on
// one of the square's lines.
inline bool attacked_by(int colour, int sq, const Position& pos, Bitboard occupied) {
  const Bitboard* own = pos.pieces[colour];
  if ((king_attacks[sq] & own[KING]) | (pawn_attacks[sq][colour ^ 1] & own[PAWN]) |
      (knight_attacks[sq] & own[KNIGHT]))
    return true;
  const Bitboard straight = own[ROOK] | own[QUEEN];
  if ((straight_rays(sq) & straight) && (rook_attacks(sq, occupied) & straight)) return true;
  const Bitboard diagonal = own[BISHOP] | own[QUEEN];
  return (diagonal_rays(sq) & diagonal) && (bishop_attacks(sq, occupied) & diagonal);
}

inline bool attacked_by(int colour, int sq, const Position& pos) {
  return attacked_by(colour, sq, pos, pos.occupied);
}

// Step from a pinned piece towards its pinner or its king, per line
// (rank, file, anti-diagonal, diagonal). For a pawn this is the one square
// a pin leaves it: along a rank or file that square is no capture target.
constexpr int pin_step[2][4] = {{1, 8, 7, 9}, {-1, -8, -7, -9}};

constexpr Bitboard rank_bb(int rank) { return RANK_1 << (8 * rank); }
constexpr Bitboard file_bb(int file) { return FILE_A << file; }

// The generators below hand every move to a sink `out`: a ListSink writes
// it into the list, a CountSink (perft's last ply, where only the number of
// moves and their kinds count) just counts it, whole target sets at a time.
// One set of rules serves both.
//
// The generators that can produce the rarer kinds (promotions, en passant,
// castling) take a tally: NoTally for the search, whose calls then compile to
// nothing, or KindTally for perft, which counts the kinds as the moves are
// written instead of classifying the finished list.

struct NoTally {
  void promotions(int32_t) {}
  void en_passant() {}
  void castle() {}
};

struct KindTally {
  MoveKindCounts& counts;
  void promotions(int32_t n) { counts.promotions += n; }
  void en_passant() { ++counts.en_passant; }
  void castle() { ++counts.castles; }
};

struct ListSink {
  static constexpr bool COUNTS_ONLY = false;
  ScoredMove* out;

  void add(Move m) {
    out->move = m;
    ++out;
  }
  // Queen, rook, bishop, knight.
  void add_promotions(int to, int from, int captured) {
    const Move base = encode_move(to, from, captured, PAWN);
    out[0].move = base | Move(QUEEN) << 18;
    out[1].move = base | Move(ROOK) << 18;
    out[2].move = base | Move(BISHOP) << 18;
    out[3].move = base | Move(KNIGHT) << 18;
    out += 4;
  }
  // The moves of one piece (`base` holds its from-square and kind) to every
  // square of `targets`, by increasing square; a capture carries the kind it
  // takes.
  template <bool Captures>
  void add_targets(const Position& pos, Move base, Bitboard targets) {
    for (; targets; targets &= targets - 1) {
      const int to = bit_scan(targets);
      add(base | Move(to) | (Captures ? Move(pos.board[to]) << 12 : 0));
    }
  }
  int32_t moves_since(const ListSink& start) const { return int32_t(out - start.out); }
};

struct CountSink {
  static constexpr bool COUNTS_ONLY = true;
  int32_t count = 0;

  void add(Move) { ++count; }
  void add_promotions(int, int, int) { count += 4; }
};

// A double push over `over`, with the ep flag when the other side could take
// en passant after it.
template <class Sink>
inline void add_double_push(Sink& out, const Position& pos, int us, int from, int over) {
  const int to = over + pawn_forward_step[us];
  out.add(encode_move(to, from, 0, PAWN, 0, double_push_allows_en_passant(pos, us, over)));
}

template <class Sink, class Tally>
void pawn_captures(const Position& pos, Bitboard pinned, Sink& out, Tally tally) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  const Bitboard enemies = pos.pieces[them][0];
  const int ep = pos.ep_square;
  const Bitboard ep_capturers = ep != NO_SQUARE ? pawn_attacks[ep][them] : 0;
  const Bitboard ep_bb = ep != NO_SQUARE ? square_bb(ep) : 0;
  // Only the pawns with a target go through the loop: the squares from which
  // one of ours attacks a target are those a pawn of theirs there would
  // attack from the target.
  const Bitboard goals = enemies | ep_bb;
  const Bitboard attackers = us == WHITE ? ((goals & ~FILE_A) >> 9) | ((goals & ~FILE_H) >> 7)
                                         : ((goals & ~FILE_A) << 7) | ((goals & ~FILE_H) << 9);
  for (Bitboard pawns = pos.pieces[us][PAWN] & attackers; pawns; pawns &= pawns - 1) {
    const int s = bit_scan(pawns);
    Bitboard targets = pawn_attacks[s][us] & enemies;
    if ((ep_capturers >> s) & 1) targets |= ep_bb;
    // The pin line of a pinned piece always runs to its king.
    if ((pinned >> s) & 1) targets &= square_bb(s + pin_step[us][line_kind[s][king]]);
    for (; targets; targets &= targets - 1) {
      const int t = bit_scan(targets);
      if (rank_of(t) == promotion_rank[us]) {
        out.add_promotions(t, s, pos.board[t]);
        tally.promotions(4);
      } else {
        if (t == ep) tally.en_passant();
        out.add(encode_move(t, s, pos.board[t], PAWN));
      }
    }
  }
}

// Pawns by increasing square, each with its single push and then its double
// push. A pinned pawn pushes only along its king's file.
template <class Sink, class Tally>
void pawn_pushes(const Position& pos, Bitboard pinned, Sink& out, Tally tally) {
  const int us = pos.side_to_move;
  const int king = pos.king_square[us];
  const int step = pawn_forward_step[us];
  const Bitboard empty = ~pos.occupied;
  const Bitboard movable = pos.pieces[us][PAWN] & ~(pinned & ~file_bb(file_of(king)));
  // From-squares of the pawns whose next square is empty, and of those
  // whose double-push landing square is empty too. The double pushes that
  // land beside a pawn of theirs (`beside`) are the only ones whose ep flag
  // needs working out; the others carry none.
  const Bitboard their_pawns = pos.pieces[us ^ 1][PAWN];
  const Bitboard flanks = ((their_pawns & ~FILE_A) >> 1) | ((their_pawns & ~FILE_H) << 1);
  Bitboard singles, doubles, beside;
  if (us == WHITE) {
    singles = movable & (empty >> 8);
    doubles = singles & rank_bb(1) & (empty >> 16);
    beside = (flanks & rank_bb(3)) >> 16;
  } else {
    singles = movable & (empty << 8);
    doubles = singles & rank_bb(6) & (empty << 16);
    beside = (flanks & rank_bb(4)) << 16;
  }
  // The promoting pawns stand on the rank next to the last, which comes
  // last in square order for White and first for Black: taking them apart
  // keeps the list order and spares the others a test each.
  const Bitboard promoting = singles & rank_bb(promotion_rank[us] - (us == WHITE ? 1 : -1));
  if constexpr (Sink::COUNTS_ONLY) {
    // No double push starts on the rank before the last.
    const int32_t promotions = 4 * pop_count(promoting);
    out.count += pop_count(singles & ~promoting) + pop_count(doubles) + promotions;
    tally.promotions(promotions);
    return;
  }
  const auto promotions = [&] {
    for (Bitboard p = promoting; p; p &= p - 1) {
      const int s = bit_scan(p);
      out.add_promotions(s + step, s, 0);
      tally.promotions(4);
    }
  };
  if (us == BLACK) promotions();
  // The fields of a push do not overlap, so its code is a sum: 65 times the
  // from-square plus the step and the piece; a double push adds the step once
  // more.
  const Move push_offset = Move(step) + (Move(PAWN) << 15);
  for (Bitboard p = singles & ~promoting; p; p &= p - 1) {
    const int s = bit_scan(p);
    const Move single = Move(s) * 65 + push_offset;
    out.add(single);
    if ((doubles >> s) & 1) {
      if ((beside >> s) & 1)
        add_double_push(out, pos, us, s, s + step);
      else
        out.add(single + Move(step));
    }
  }
  if (us == WHITE) promotions();
}

// Knights: a pinned knight never moves. `Captures` selects the enemy pieces
// as targets (with the captured kind) or the empty squares.
template <bool Captures, class Sink>
void knight_moves(const Position& pos, Bitboard pinned, Sink& out) {
  const int us = pos.side_to_move;
  const Bitboard targets = Captures ? pos.pieces[us ^ 1][0] : ~pos.occupied;
  for (Bitboard knights = pos.pieces[us][KNIGHT] & ~pinned; knights; knights &= knights - 1) {
    const int s = bit_scan(knights);
    out.template add_targets<Captures>(pos, encode_move(0, s, 0, KNIGHT),
                                       knight_attacks[s] & targets);
  }
}

// The attack sets of the sliders of one side, worked out in the capture pass
// (bishops, rooks, queens, each by increasing square) and read again in the
// quiet pass. A side has at most 10 pieces of a kind.
struct SliderAttacks {
  Bitboard sets[3][10];
};

// The squares a slider of `Kind` on `s` reaches. A pinned slider keeps only
// its attack along the pin line, and only when its kind moves along that
// line; towards the king that set ends on our own king (never a target), the
// other way on the pinner.
template <int Kind>
inline Bitboard slider_reach(const Position& pos, Bitboard pinned, int s) {
  const Bitboard occupied = pos.occupied;
  if (!((pinned >> s) & 1)) {
    return Kind == BISHOP ? bishop_attacks(s, occupied)
           : Kind == ROOK ? rook_attacks(s, occupied)
                          : queen_attacks(s, occupied);
  }
  const int k = line_kind[s][pos.king_square[pos.side_to_move]];
  const bool moves_along = Kind == BISHOP ? k >= LINE_ANTIDIAGONAL
                           : Kind == ROOK ? k <= LINE_FILE
                                          : true;
  return moves_along ? line_attack(s, k, occupied) : 0;
}

// Sliders of one kind. The capture pass stores each piece's set in `saved`,
// the quiet pass reads it.
template <int Kind, bool Captures, class Sink>
void slider_moves(const Position& pos, Bitboard pinned, Sink& out, SliderAttacks& saved) {
  const int us = pos.side_to_move;
  const Bitboard targets = Captures ? pos.pieces[us ^ 1][0] : ~pos.occupied;
  Bitboard* sets = saved.sets[Kind - BISHOP];
  for (Bitboard pieces = pos.pieces[us][Kind]; pieces; pieces &= pieces - 1, ++sets) {
    const int s = bit_scan(pieces);
    if (Captures) *sets = slider_reach<Kind>(pos, pinned, s);
    out.template add_targets<Captures>(pos, encode_move(0, s, 0, Kind), *sets & targets);
  }
}

// King steps onto `targets`, each tested with the king lifted so that a
// square behind the king on a checking line counts as attacked.
template <class Sink>
void king_steps(const Position& pos, Bitboard targets, Sink& out) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  const Bitboard lifted = pos.occupied & ~square_bb(king);
  const Move base = encode_move(0, king, 0, KING);
  for (Bitboard t = king_attacks[king] & targets; t; t &= t - 1) {
    const int to = bit_scan(t);
    if (!attacked_by(them, to, pos, lifted)) out.add(base | Move(to) | Move(pos.board[to]) << 12);
  }
}

template <class Sink>
void king_captures(Position& pos, Sink& out) {
  king_steps(pos, pos.pieces[pos.side_to_move ^ 1][0], out);
}

// Standard and Chess960 castling alike: the king's start and the rook squares
// come from the position, the destinations are fixed.
template <class Sink, class Tally>
void castling_and_king_moves(Position& pos, Sink& out, Tally tally) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = bit_scan(pos.pieces[us][KING]);
  const CastlingSquares& cs = pos.castling_squares[us];
  if (!pos.in_check && king == cs.king_start && (pos.castling_info & colour_castling_rights[us])) {
    for (int side = 0; side < 2; ++side) {
      const int right = castling_right[us][side];
      if (!(pos.castling_info & right)) continue;
      const int rook = castling_rook(cs, side);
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
      for (Bitboard p = tested; p && safe; p &= p - 1) safe = !attacked_by(them, bit_scan(p), pos);
      pos.occupied = saved;
      if (safe) {
        out.add(Move(right));
        tally.castle();
      }
    }
  }
  king_steps(pos, ~pos.occupied, out);
}

template <class Sink, class Tally>
void captures(Position& pos, Bitboard pinned, Sink& out, Tally tally, SliderAttacks& sliders) {
  pawn_captures(pos, pinned, out, tally);
  knight_moves<true>(pos, pinned, out);
  slider_moves<BISHOP, true>(pos, pinned, out, sliders);
  slider_moves<ROOK, true>(pos, pinned, out, sliders);
  slider_moves<QUEEN, true>(pos, pinned, out, sliders);
  king_captures(pos, out);
}

// After `captures` on the same position, whose slider sets it reuses.
template <class Sink, class Tally>
void quiet_moves(Position& pos, Bitboard pinned, Sink& out, Tally tally, SliderAttacks& sliders) {
  pawn_pushes(pos, pinned, out, tally);
  knight_moves<false>(pos, pinned, out);
  slider_moves<BISHOP, false>(pos, pinned, out, sliders);
  slider_moves<ROOK, false>(pos, pinned, out, sliders);
  slider_moves<QUEEN, false>(pos, pinned, out, sliders);
  castling_and_king_moves(pos, out, tally);
}

// The answers to a single checker on `c` other than king moves: taking it,
// taking it en passant, or stepping between it and the king. A pinned
// piece can do none of these legally: its pin line runs to the king, and the
// check comes along another line.
void single_check_answers(const Position& pos, Bitboard pinned, int c, ListSink& out) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int king = pos.king_square[us];
  const int captured = pos.board[c];

  // Capture of the checker by any piece but the king, whose captures are
  // already listed.
  const Bitboard capturers = attackers_to(us, c, pos) & ~pos.pieces[us][KING] & ~pinned;
  for (Bitboard f = capturers; f; f &= f - 1) {
    const int from = bit_scan(f);
    const int piece = pos.board[from];
    if (piece == PAWN && rank_of(c) == promotion_rank[us])
      out.add_promotions(c, from, captured);
    else
      out.add(encode_move(c, from, captured, piece));
  }

  // En passant, when the checker is the pawn that has just pushed two
  // squares: it is taken on the square it passed over, which no attack
  // lookup of the checker's own square finds.
  const int ep = pos.ep_square;
  if (ep != NO_SQUARE && captured == PAWN && c == ep + pawn_back_step[us]) {
    for (Bitboard f = pawn_attacks[ep][them] & pos.pieces[us][PAWN] & ~pinned; f; f &= f - 1)
      out.add(encode_move(ep, bit_scan(f), 0, PAWN));
  }

  // Interposition on each square between a sliding checker and the king;
  // a knight's or a pawn's check has no such square and cannot be blocked.
  for (Bitboard b = between_squares(c, king); b; b &= b - 1) {
    const int to = bit_scan(b);
    for (Bitboard f = interposers_to(us, to, pos) & ~pinned; f; f &= f - 1) {
      const int from = bit_scan(f);
      const int piece = pos.board[from];
      if (piece == PAWN && rank_of(to) == promotion_rank[us])
        out.add_promotions(to, from, 0);
      else if (piece == PAWN && (to - from == 16 || from - to == 16))
        add_double_push(out, pos, us, from, to + pawn_back_step[us]);
      else
        out.add(encode_move(to, from, 0, piece));
    }
  }
}

// Every legal move out of check, in a fixed order: king captures, then the
// other answers to a single checker, then the king's steps to empty squares.
// Against a double check only the king can move.
void evasions(Position& pos, Bitboard pinned, ListSink& out) {
  const int us = pos.side_to_move, them = us ^ 1;
  const Bitboard checkers = attackers_to(them, pos.king_square[us], pos);

  // King captures first: moving to a safe square answers every check, so
  // the king may take the checker or any other piece it can safely take.
  king_captures(pos, out);
  if (checkers && !(checkers & (checkers - 1)))
    single_check_answers(pos, pinned, bit_scan(checkers), out);
  // Castling is never possible in check: only steps remain.
  king_steps(pos, ~pos.occupied, out);
}

// Out of check the captures run comes first; its length less the en-passant
// captures and the capturing promotions is the number of captures. Evasions
// are rare enough to be classified after they are written.
void count_kinds_out_of_check(Position& pos, Bitboard pinned, ListSink& out,
                              MoveKindCounts& counts) {
  const KindTally tally{counts};
  SliderAttacks sliders;
  const ListSink start = out;
  captures(pos, pinned, out, tally, sliders);
  counts.captures = out.moves_since(start) - counts.promotions - counts.en_passant;
  quiet_moves(pos, pinned, out, tally, sliders);
}

// Closes the list whose moves were written from `first` up to `out`.
inline void close_move_list(MoveList& list, ScoredMove* first, const ListSink& out) {
  list.end = out.out;
  list.count = list.sort_limit = int32_t(out.out - first);
}

inline Bitboard own_pins(const Position& pos) {
  return pinned_pieces(pos.side_to_move, pos.king_square[pos.side_to_move], pos);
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

// The generator entry points are flattened: every helper above is inlined
// into them, so the list is written by one straight routine.
#define ZENTRIK_FLATTEN __attribute__((flatten))

ZENTRIK_FLATTEN void generate_moves(MoveList& list) {
  Position& pos = *list.position;
  ScoredMove* const first = list.end;
  const Bitboard pinned = own_pins(pos);
  list.pinned = pinned;
  ListSink out{first};
  if (pos.in_check) {
    evasions(pos, pinned, out);
  } else {
    SliderAttacks sliders;
    captures(pos, pinned, out, NoTally{}, sliders);
    quiet_moves(pos, pinned, out, NoTally{}, sliders);
  }
  close_move_list(list, first, out);
}

ZENTRIK_FLATTEN void generate_moves(MoveList& list, MoveKindCounts& counts) {
  Position& pos = *list.position;
  ScoredMove* const first = list.end;
  const Bitboard pinned = own_pins(pos);
  list.pinned = pinned;
  counts = MoveKindCounts{};
  ListSink out{first};
  if (pos.in_check) {
    evasions(pos, pinned, out);
    count_move_kinds(first, out.out, pos.ep_square, counts);
  } else {
    count_kinds_out_of_check(pos, pinned, out, counts);
  }
  close_move_list(list, first, out);
}

// Out of check, counted with one pass over the pieces instead of the
// capture pass and the quiet pass: each piece's captures and quiet moves come
// from the one set it reaches.
ZENTRIK_FLATTEN int32_t count_moves(MoveList& list, MoveKindCounts& counts) {
  Position& pos = *list.position;
  if (pos.in_check) {
    generate_moves(list, counts);
    return list.count;
  }
  counts = MoveKindCounts{};
  const KindTally tally{counts};
  const Bitboard pinned = own_pins(pos);
  const int us = pos.side_to_move;
  const Bitboard enemies = pos.pieces[us ^ 1][0];
  const Bitboard targets = ~pos.pieces[us][0];
  CountSink out;
  pawn_captures(pos, pinned, out, tally);
  int32_t captures = out.count - counts.promotions - counts.en_passant;
  pawn_pushes(pos, pinned, out, tally);
  const auto reach = [&](Bitboard set) {
    captures += pop_count(set & enemies);
    out.count += pop_count(set & targets);
  };
  for (Bitboard p = pos.pieces[us][KNIGHT] & ~pinned; p; p &= p - 1)
    reach(knight_attacks[bit_scan(p)]);
  for (Bitboard p = pos.pieces[us][BISHOP]; p; p &= p - 1)
    reach(slider_reach<BISHOP>(pos, pinned, bit_scan(p)));
  for (Bitboard p = pos.pieces[us][ROOK]; p; p &= p - 1)
    reach(slider_reach<ROOK>(pos, pinned, bit_scan(p)));
  for (Bitboard p = pos.pieces[us][QUEEN]; p; p &= p - 1)
    reach(slider_reach<QUEEN>(pos, pinned, bit_scan(p)));
  const int32_t before_king = out.count;
  king_captures(pos, out);
  captures += out.count - before_king;
  castling_and_king_moves(pos, out, tally);
  counts.captures = captures;
  return out.count;
}

ZENTRIK_FLATTEN void generate_quiescence_moves(MoveList& list) {
  Position& pos = *list.position;
  ScoredMove* const first = list.end;
  const Bitboard pinned = own_pins(pos);
  list.pinned = pinned;
  SliderAttacks sliders;
  ListSink out{first};
  pawn_pushes(pos, pinned, out, NoTally{});
  captures(pos, pinned, out, NoTally{}, sliders);
  close_move_list(list, first, out);
}

// Counted without branches, so that the compiler can count a list in vector
// registers. Castling codes carry no promotion, capture or piece field; en
// passant is the one pawn move with neither a capture nor a promotion onto
// the node's en-passant square (never 64, so without one nothing matches:
// bit 6 lies outside the mask).
void count_move_kinds(const ScoredMove* begin, const ScoredMove* end, int ep_square,
                      MoveKindCounts& counts) {
  constexpr uint32_t EP_MASK = PROMOTION_MASK | CAPTURE_MASK | 7u << 15 | 63u;
  const uint32_t ep_pattern = uint32_t(PAWN) << 15 | uint32_t(ep_square);
  int32_t c = 0, p = 0, x = 0, e = 0;
  for (const ScoredMove* s = begin; s != end; ++s) {
    const uint32_t m = s->move;
    const uint32_t taken = m & (PROMOTION_MASK | CAPTURE_MASK);
    c += m <= BLACK_QUEENSIDE;
    p += (m & PROMOTION_MASK) != 0;
    x += taken - 1u < CAPTURE_MASK;  // a captured kind and no promotion
    e += (m & EP_MASK) == ep_pattern;
  }
  counts.castles += c;
  counts.promotions += p;
  counts.captures += x;
  counts.en_passant += e;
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
  // Most kings see no enemy slider on any of their lines.
  if (!((straight_rays(king_sq) & straight) | (diagonal_rays(king_sq) & diagonal))) return 0;
  Bitboard pinned = 0;
  for (int line = 0; line < 4; ++line) {
    // A pinner stands on the line; most lines through a king have none.
    const Bitboard sliders = line < LINE_ANTIDIAGONAL ? straight : diagonal;
    if (!(line_rays[king_sq][line] & sliders)) continue;
    const Bitboard candidates = line_attack(king_sq, line, occupied) & pos.pieces[colour][0];
    if (!candidates) continue;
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
