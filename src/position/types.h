// Basic encodings shared by every part of the engine: squares, colours,
// piece kinds, move codes and the two bit tricks every bitboard loop uses.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Move = uint32_t;

// Squares run a1 = 0, b1 = 1, ..., h8 = 63; 64 means "no square".
constexpr int NO_SQUARE = 64;

constexpr int WHITE = 0;
constexpr int BLACK = 1;

// Piece kinds. The board array holds kinds only; colour comes from the
// colour bitboards.
constexpr int NONE = 0;
constexpr int PAWN = 1;
constexpr int KNIGHT = 2;
constexpr int BISHOP = 3;
constexpr int ROOK = 4;
constexpr int QUEEN = 5;
constexpr int KING = 6;

// Move code bit layout:
//   bits 0-5   to square
//   bits 6-11  from square
//   bits 12-14 captured kind (0: none; an en-passant capture carries 0)
//   bits 15-17 moving kind
//   bits 18-20 promotion kind (0: none)
//   bit  21    ep flag: a double push after which en passant is possible
// The castling rights, one bit each, and each colour's pair of them.
constexpr int WHITE_KINGSIDE_RIGHT = 1;
constexpr int WHITE_QUEENSIDE_RIGHT = 2;
constexpr int BLACK_KINGSIDE_RIGHT = 4;
constexpr int BLACK_QUEENSIDE_RIGHT = 8;
constexpr int ALL_CASTLING_RIGHTS = 15;
constexpr int colour_castling_rights[2] = {WHITE_KINGSIDE_RIGHT | WHITE_QUEENSIDE_RIGHT,
                                           BLACK_KINGSIDE_RIGHT | BLACK_QUEENSIDE_RIGHT};

// The four castlings are coded by the right they use (1, 2, 4 and 8) and 0
// is the null move. Every ordinary move has a non-zero piece field, so it is
// always above the castling codes.
constexpr Move NULL_MOVE = 0;
constexpr Move WHITE_KINGSIDE = WHITE_KINGSIDE_RIGHT;
constexpr Move WHITE_QUEENSIDE = WHITE_QUEENSIDE_RIGHT;
constexpr Move BLACK_KINGSIDE = BLACK_KINGSIDE_RIGHT;
constexpr Move BLACK_QUEENSIDE = BLACK_QUEENSIDE_RIGHT;
constexpr Move NO_MOVE = 0x80000000u;  // "not a move": what the text parser rejects with
constexpr Move CAPTURE_MASK = 7u << 12;
constexpr Move PROMOTION_MASK = 7u << 18;
constexpr Move EP_FLAG = 1u << 21;

constexpr int move_to(Move m) { return int(m & 63); }
constexpr int move_from(Move m) { return int((m >> 6) & 63); }
constexpr int move_captured(Move m) { return int((m >> 12) & 7); }
constexpr int move_piece(Move m) { return int((m >> 15) & 7); }
constexpr int move_promotion(Move m) { return int((m >> 18) & 7); }
constexpr bool move_has_ep_flag(Move m) { return (m & EP_FLAG) != 0; }
constexpr bool is_castling(Move m) { return m != 0 && m <= BLACK_QUEENSIDE; }
// The colour and the side (0 king side, 1 queen side) of a castling code.
constexpr int castling_colour(Move m) { return m <= WHITE_QUEENSIDE ? WHITE : BLACK; }
constexpr int castling_side(Move m) { return (m == WHITE_KINGSIDE || m == BLACK_KINGSIDE) ? 0 : 1; }

constexpr Move encode_move(int to, int from, int captured, int piece, int promotion = 0,
                           bool ep_flag = false) {
  return Move(to) | Move(from) << 6 | Move(captured) << 12 | Move(piece) << 15 |
         Move(promotion) << 18 | (ep_flag ? EP_FLAG : 0u);
}

// Castling tables, indexed [colour][side], side 0 = king side, 1 = queen side.
constexpr int castling_right[2][2] = {{WHITE_KINGSIDE_RIGHT, WHITE_QUEENSIDE_RIGHT},
                                      {BLACK_KINGSIDE_RIGHT, BLACK_QUEENSIDE_RIGHT}};
constexpr int king_castle_destination[2][2] = {{6, 2}, {62, 58}};
constexpr int rook_castle_destination[2][2] = {{5, 3}, {61, 59}};

// How castling is written: in move text, and (Standard or Shredder only)
// in a FEN's castling field.
constexpr int NOTATION_STANDARD = 0;  // the king's step to its destination (e1g1); KQkq
constexpr int NOTATION_XFEN = 1;      // as Standard in move text
constexpr int NOTATION_SHREDDER = 2;  // king takes rook (e1h1); the rooks' file letters (HAha)
constexpr int NOTATION_ARENA = 3;     // O-O and O-O-O

// The square behind a pawn's destination, seen from its own side.
constexpr int pawn_back_step[2] = {-8, 8};
constexpr int pawn_forward_step[2] = {8, -8};
constexpr int double_push_rank[2] = {3, 4};  // rank index: 4th rank for white, 5th for black
constexpr int promotion_rank[2] = {7, 0};

extern const char* const square_names[65];  // "a1" .. "h8", "-" for 64
constexpr const char piece_letters[] = " PNBRQK pnbrqk";
constexpr const char promotion_letters[] = " pnbrqk";

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr Bitboard square_bb(int sq) { return Bitboard(1) << sq; }

constexpr Bitboard RANK_1 = 0xFFull;
constexpr Bitboard RANK_8 = 0xFFull << 56;
constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;

// Lowest square of a non-empty bitboard. The compiler's trailing-zero count
// gives exactly what the folded 32-bit multiply method gives for every
// non-empty board (bit_scan_folded in tables.h; a unit test compares them).
inline int bit_scan(Bitboard b) { return __builtin_ctzll(b); }

// Number of squares in a bitboard; equals the parallel bit-summing method
// (pop_count_parallel in tables.h) for every input.
inline int pop_count(Bitboard b) { return __builtin_popcountll(b); }
