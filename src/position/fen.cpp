// Start position, FEN reading and writing, the recomputing routines and the
// safety checks on positions read from outside.
#include <algorithm>
#include <cstring>

#include "position/attacks.h"
#include "position/position.h"
#include "position/tables.h"

uint64_t compute_hash_key(const Position& pos) {
  uint64_t key = 0;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = PAWN; kind <= KING; ++kind)
      for (Bitboard b = pos.pieces[colour][kind]; b; b &= b - 1)
        key ^= piece_keys[colour][kind][bit_scan(b)];
  if (pos.ep_square != NO_SQUARE) key ^= ep_key;
  key ^= castling_keys[pos.castling_info];
  if (pos.side_to_move == BLACK) key ^= side_key;
  return key;
}

uint64_t compute_pawn_key(const Position& pos) {
  uint64_t key = 0;
  for (int colour = 0; colour < 2; ++colour)
    for (Bitboard b = pos.pieces[colour][PAWN]; b; b &= b - 1)
      key ^= piece_keys[colour][PAWN][bit_scan(b)];
  return key;
}

int32_t compute_material(const Position& pos, int colour) {
  int32_t sum = 0;
  for (int kind = PAWN; kind <= QUEEN; ++kind)
    sum += pop_count(pos.pieces[colour][kind]) * piece_value[kind];
  return sum;
}

int32_t compute_posq(const Position& pos, int colour) {
  int32_t sum = 0;
  for (int kind = PAWN; kind <= KING; ++kind)
    for (Bitboard b = pos.pieces[colour][kind]; b; b &= b - 1)
      sum += piece_square[colour][kind][bit_scan(b)];
  return sum;
}

namespace {

constexpr int32_t MAX_FEN_COUNTER = 1 << 20;

void reset_history(Position& pos) {
  for (UndoRecord& record : pos.history) {
    record = UndoRecord{};
    record.ep_square = NO_SQUARE;
  }
}

void put_piece(Position& pos, int colour, int kind, int sq) {
  pos.pieces[colour][kind] |= square_bb(sq);
  pos.pieces[colour][0] |= square_bb(sq);
  pos.board[sq] = int8_t(kind);
}

void compute_sums(Position& pos) {
  pos.hash_key = compute_hash_key(pos);
  pos.pawn_key = compute_pawn_key(pos);
  for (int colour = 0; colour < 2; ++colour) {
    pos.material[colour] = compute_material(pos, colour);
    pos.posq[colour] = compute_posq(pos, colour);
  }
}

void set_check_flag(Position& pos) {
  const int us = pos.side_to_move;
  pos.in_check = attackers_to(us ^ 1, pos.king_square[us], pos) ? 1 : 0;
}

// Digits taken as character code minus '0' without a check; unsigned
// arithmetic so that odd characters wrap instead of overflowing.
int32_t accumulate_digit(int32_t value, char c) {
  return int32_t(uint32_t(value) * 10u + uint32_t(uint8_t(c) - uint8_t('0')));
}

}  // namespace

void set_start_position(Position& pos) {
  static constexpr int8_t back_rank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
  std::memset(pos.pieces, 0, sizeof pos.pieces);
  std::memset(pos.board, 0, sizeof pos.board);
  for (int file = 0; file < 8; ++file) {
    put_piece(pos, WHITE, back_rank[file], file);
    put_piece(pos, WHITE, PAWN, 8 + file);
    put_piece(pos, BLACK, PAWN, 48 + file);
    put_piece(pos, BLACK, back_rank[file], 56 + file);
  }
  pos.occupied = pos.pieces[WHITE][0] | pos.pieces[BLACK][0];
  pos.king_square[WHITE] = 4;
  pos.king_square[BLACK] = 60;
  pos.castling_squares[WHITE] = {7, 0, 4};
  pos.castling_squares[BLACK] = {63, 56, 60};
  pos.in_check = 0;
  pos.side_to_move = WHITE;
  pos.ep_square = NO_SQUARE;
  pos.castling_info = ALL_CASTLING_RIGHTS;
  pos.halfmove_count = 0;
  pos.history_count = 0;
  pos.movenumber = 1;
  pos.castling_notation = NOTATION_STANDARD;
  compute_sums(pos);
  reset_history(pos);
}

namespace {

// Where read_fen stands in its text. Every step past the end of a field is
// checked against `length`, so that a text cut short is refused instead of
// read beyond its end.
struct FenCursor {
  const char* text;
  int length;
  int i;
};

// Everything a FEN sets, emptied, so that nothing of the previous position
// survives a FEN that leaves a field out.
void clear_position(Position& pos) {
  std::memset(pos.pieces, 0, sizeof pos.pieces);
  pos.occupied = 0;
  std::memset(pos.board, 0, sizeof pos.board);
  for (CastlingSquares& cs : pos.castling_squares) cs = {NO_SQUARE, NO_SQUARE, NO_SQUARE};
  pos.ep_square = NO_SQUARE;
  pos.castling_info = 0;
  pos.material[WHITE] = pos.material[BLACK] = 0;
  pos.halfmove_count = pos.history_count = pos.movenumber = 0;
  pos.castling_notation = NOTATION_STANDARD;
}

// The piece placement from a8 down, up to the blank after it. A rank may
// hold at most eight squares and there are at most eight ranks, so no square
// outside 0..63 is written. The kings and the outermost rooks on their home
// ranks are noted as the castling squares that KQkq refers to.
bool read_placement(Position& pos, FenCursor& at) {
  int rank_start = 56, sq = 56;
  for (; at.text[at.i] != ' '; ++at.i) {
    const char c = at.text[at.i];
    if (c == '\0') return false;
    if (c == '/') {
      rank_start -= 8;
      if (rank_start < 0) return false;
      sq = rank_start;
    } else if (c >= '1' && c <= '8') {
      sq += c - '0';
      if (sq > rank_start + 8) return false;
    } else if (const char* letter = std::strchr(piece_letters, c); letter && c != ' ') {
      if (sq >= rank_start + 8) return false;
      const int index = int(letter - piece_letters);
      const int colour = index >= 7 ? BLACK : WHITE;
      const int kind = index % 7;
      put_piece(pos, colour, kind, sq);
      pos.material[colour] += kind == KING ? 0 : piece_value[kind];
      if (kind == KING) {
        pos.king_square[colour] = int8_t(sq);
        pos.castling_squares[colour].king_start = int8_t(sq);
      }
      const bool home_rook = kind == ROOK && (colour == WHITE ? sq <= 7 : sq >= 56);
      if (home_rook) {
        CastlingSquares& cs = pos.castling_squares[colour];
        if (cs.kingside_rook == NO_SQUARE || sq > cs.kingside_rook) cs.kingside_rook = int8_t(sq);
        if (cs.queenside_rook == NO_SQUARE || sq < cs.queenside_rook)
          cs.queenside_rook = int8_t(sq);
      }
      ++sq;
    }
  }
  return true;
}

// The side to move: "w" is white, any other letter black. Leaves the cursor
// on the castling field.
bool read_side(Position& pos, FenCursor& at) {
  ++at.i;
  if (at.i >= at.length) return false;
  pos.side_to_move = at.text[at.i] == 'w' ? WHITE : BLACK;
  at.i += 2;
  return at.i < at.length;
}

// The castling rights, up to the blank after them: KQkq (the rooks found in
// the placement), or the files of the castling rooks as Shredder and
// Chess960 FENs write them, which also selects that notation for output.
bool read_castling(Position& pos, FenCursor& at) {
  for (; at.text[at.i] != ' '; ++at.i) {
    const char c = at.text[at.i];
    if (c == '\0') return false;
    if (c == 'K') pos.castling_info |= WHITE_KINGSIDE_RIGHT;
    if (c == 'Q') pos.castling_info |= WHITE_QUEENSIDE_RIGHT;
    if (c == 'k') pos.castling_info |= BLACK_KINGSIDE_RIGHT;
    if (c == 'q') pos.castling_info |= BLACK_QUEENSIDE_RIGHT;
    const bool white_file = c >= 'A' && c <= 'H';
    const bool black_file = c >= 'a' && c <= 'h';
    if (white_file || black_file) {
      pos.castling_notation = NOTATION_SHREDDER;
      const int colour = white_file ? WHITE : BLACK;
      const int rook = white_file ? c - 'A' : 56 + (c - 'a');
      CastlingSquares& cs = pos.castling_squares[colour];
      if (rook > cs.king_start) {
        cs.kingside_rook = int8_t(rook);
        pos.castling_info |= castling_right[colour][0];
      } else if (rook < cs.king_start) {
        cs.queenside_rook = int8_t(rook);
        pos.castling_info |= castling_right[colour][1];
      }
    }
  }
  return true;
}

// The en-passant square, "-" for none; a rank that is no digit 1..8 names no
// square. Whether the square is possible at all is validate_position's
// question. Leaves the cursor on the half-move clock.
bool read_en_passant(Position& pos, FenCursor& at) {
  ++at.i;
  if (at.i >= at.length) return false;
  const char* text = at.text;
  if (text[at.i] == '-') {
    at.i += 2;
  } else if (text[at.i] >= 'a' && text[at.i] <= 'h') {
    if (at.i + 1 >= at.length) return false;
    const char digit = text[at.i + 1];
    if (digit >= '1' && digit <= '8') pos.ep_square = (text[at.i] - 'a') + 8 * (digit - '1');
    at.i += 3;
  } else {
    ++at.i;
  }
  return at.i < at.length;
}

// The half-move clock up to the blank after it (none when the field is
// empty), then the move number up to a blank, a control character or the
// end. Their digits are not checked here: validate_position bounds both.
bool read_counters(Position& pos, FenCursor& at) {
  const char* text = at.text;
  if (text[at.i] != ' ') {
    int32_t clock = 0;
    for (; text[at.i] != ' '; ++at.i) {
      if (text[at.i] == '\0') return false;
      clock = accumulate_digit(clock, text[at.i]);
    }
    pos.halfmove_count = clock;
  }
  ++at.i;
  if (at.i >= at.length) return false;
  if (uint8_t(text[at.i]) > ' ') {
    int32_t number = 0;
    for (; uint8_t(text[at.i]) > ' '; ++at.i) number = accumulate_digit(number, text[at.i]);
    pos.movenumber = number;
  }
  return true;
}

// What follows from the fields read: the occupancy, an empty history, the
// check flag, no rook square for a right the FEN does not give, and the
// keys and sums.
void derive_fields(Position& pos) {
  pos.occupied = pos.pieces[WHITE][0] | pos.pieces[BLACK][0];
  pos.history_count = 0;
  reset_history(pos);
  set_check_flag(pos);
  for (int colour = 0; colour < 2; ++colour) {
    if (!(pos.castling_info & castling_right[colour][0]))
      pos.castling_squares[colour].kingside_rook = NO_SQUARE;
    if (!(pos.castling_info & castling_right[colour][1]))
      pos.castling_squares[colour].queenside_rook = NO_SQUARE;
  }
  compute_sums(pos);
}

}  // namespace

int read_fen(Position& pos, const char* text, int* consumed) {
  clear_position(pos);
  FenCursor at{text, int(std::strlen(text)), 0};
  if (!read_placement(pos, at) || !read_side(pos, at) || !read_castling(pos, at) ||
      !read_en_passant(pos, at) || !read_counters(pos, at))
    return 0;
  if (consumed) *consumed = at.i;
  derive_fields(pos);
  return 1;
}

namespace {

// A right needs its king on its own first rank and a rook of its colour
// on the right's rook square, on that side of the king; any other right is
// dropped with its rook square.
void drop_impossible_castling_rights(Position& pos) {
  for (int colour = 0; colour < 2; ++colour) {
    const Bitboard home = colour == WHITE ? RANK_1 : RANK_8;
    CastlingSquares& cs = pos.castling_squares[colour];
    const int king = pos.king_square[colour];
    const bool king_home = (square_bb(king) & home) && cs.king_start == king;
    for (int side = 0; side < 2; ++side) {
      const int right = castling_right[colour][side];
      if (!(pos.castling_info & right)) continue;
      int8_t& rook = side == 0 ? cs.kingside_rook : cs.queenside_rook;
      const bool rook_ok = rook != NO_SQUARE && (square_bb(rook) & home) &&
                           (pos.pieces[colour][ROOK] & square_bb(rook)) &&
                           (side == 0 ? rook > king : rook < king);
      if (!king_home || !rook_ok) {
        pos.castling_info &= ~right;
        rook = NO_SQUARE;
      }
    }
  }
}

// Whether the en-passant square of the position is one that the double
// push it implies would have set: the pushed pawn in place, its path empty,
// a pawn of ours able to take, and the capture legal as far as the
// generator's rules see it.
bool en_passant_square_possible(Position& pos) {
  const int us = pos.side_to_move, them = us ^ 1;
  const int e = pos.ep_square;
  const bool right_rank = rank_of(e) == (us == WHITE ? 5 : 2);
  const int pushed = e + pawn_back_step[us];  // where the pushed pawn stands
  const int origin = e - pawn_back_step[us];  // where it came from
  bool keep = right_rank && (pos.pieces[them][PAWN] & square_bb(pushed)) &&
              !(pos.occupied & (square_bb(e) | square_bb(origin)));
  const Bitboard capturers = keep ? pawn_attacks[e][them] & pos.pieces[us][PAWN] : 0;
  keep = keep && capturers;
  // Before the push the side now to move was not in check. A FEN can say
  // otherwise, and then the capture may open a diagonal through the
  // pushed pawn's square onto our king, which the generator never looks
  // for: such a square is dropped.
  if (keep) {
    const Bitboard back = square_bb(pushed) | square_bb(origin);
    pos.pieces[them][PAWN] ^= back;
    pos.pieces[them][0] ^= back;
    pos.occupied ^= back;
    keep = attackers_to(them, pos.king_square[us], pos) == 0;
    pos.pieces[them][PAWN] ^= back;
    pos.pieces[them][0] ^= back;
    pos.occupied ^= back;
  }
  if (keep && pop_count(capturers) == 1 &&
      en_passant_opens_rank(pos, us, bit_scan(capturers), pos.occupied & ~square_bb(pushed)))
    keep = false;
  return keep;
}

}  // namespace

int validate_position(Position& pos) {
  for (int colour = 0; colour < 2; ++colour) {
    if (pop_count(pos.pieces[colour][KING]) != 1) return 0;
    // No more material than a game can bring about (each promotion costs a
    // pawn): every move list and move array is sized for the most moves
    // such a position has, which is far below 256.
    const Bitboard* p = pos.pieces[colour];
    const int pawns = pop_count(p[PAWN]);
    const int promoted =
        std::max(pop_count(p[QUEEN]) - 1, 0) + std::max(pop_count(p[ROOK]) - 2, 0) +
        std::max(pop_count(p[BISHOP]) - 2, 0) + std::max(pop_count(p[KNIGHT]) - 2, 0);
    if (pawns > 8 || pawns + promoted > 8) return 0;
  }
  if ((pos.pieces[WHITE][PAWN] | pos.pieces[BLACK][PAWN]) & (RANK_1 | RANK_8)) return 0;
  const int us = pos.side_to_move, them = us ^ 1;
  if (attackers_to(us, pos.king_square[them], pos)) return 0;

  drop_impossible_castling_rights(pos);
  if (pos.ep_square != NO_SQUARE && !en_passant_square_possible(pos)) pos.ep_square = NO_SQUARE;
  // The counters come from unchecked digits; bounded here, they leave
  // make_move room for millions of plies before they could overflow.
  pos.halfmove_count = std::clamp(pos.halfmove_count, 0, MAX_FEN_COUNTER);
  pos.movenumber = std::clamp(pos.movenumber, 0, MAX_FEN_COUNTER);
  pos.hash_key = compute_hash_key(pos);
  return 1;
}

char piece_letter_on(const Position& pos, int sq) {
  const int kind = pos.board[sq];
  if (kind == NONE) return 0;
  const bool black = pos.pieces[BLACK][0] & square_bb(sq);
  return piece_letters[kind + (black ? 7 : 0)];
}

char* write_placement(const char (&letters)[64], char* out) {
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = letters[rank * 8 + file];
      if (c == 0) {
        ++empty;
        continue;
      }
      if (empty) *out++ = char('0' + empty);
      empty = 0;
      *out++ = c;
    }
    if (empty) *out++ = char('0' + empty);
    if (rank) *out++ = '/';
  }
  return out;
}

int write_fen(const Position& pos, char* buf) {
  char letters[64];
  for (int sq = 0; sq < 64; ++sq) letters[sq] = piece_letter_on(pos, sq);
  char* p = write_placement(letters, buf);
  *p++ = ' ';
  *p++ = pos.side_to_move == WHITE ? 'w' : 'b';
  *p++ = ' ';
  if (pos.castling_info == 0) {
    *p++ = '-';
  } else if (pos.castling_notation == NOTATION_STANDARD) {
    if (pos.castling_info & WHITE_KINGSIDE_RIGHT) *p++ = 'K';
    if (pos.castling_info & WHITE_QUEENSIDE_RIGHT) *p++ = 'Q';
    if (pos.castling_info & BLACK_KINGSIDE_RIGHT) *p++ = 'k';
    if (pos.castling_info & BLACK_QUEENSIDE_RIGHT) *p++ = 'q';
  } else {
    const CastlingSquares& w = pos.castling_squares[WHITE];
    const CastlingSquares& b = pos.castling_squares[BLACK];
    if (pos.castling_info & WHITE_QUEENSIDE_RIGHT) *p++ = char('A' + file_of(w.queenside_rook));
    if (pos.castling_info & WHITE_KINGSIDE_RIGHT) *p++ = char('A' + file_of(w.kingside_rook));
    if (pos.castling_info & BLACK_QUEENSIDE_RIGHT) *p++ = char('a' + file_of(b.queenside_rook));
    if (pos.castling_info & BLACK_KINGSIDE_RIGHT) *p++ = char('a' + file_of(b.kingside_rook));
  }
  *p++ = ' ';
  const char* ep = square_names[pos.ep_square];
  while (*ep) *p++ = *ep++;
  p += std::snprintf(p, 32, " %d %d", pos.halfmove_count, pos.movenumber);
  return int(p - buf) + 1;
}
