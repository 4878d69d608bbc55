// The position record with its undo stack, and the routines that set it up,
// write it, change it and convert moves to and from text.
#pragma once

#include <cstdio>

#include "position/types.h"

constexpr int HISTORY_SIZE = 1024;

// One entry of the undo stack, pushed by make_move before it changes
// anything. Material, bitboards, board array and king squares are not
// saved: take_back restores them from the move code.
struct UndoRecord {
  Move move;          // the move made; 0 for a null move
  uint64_t hash_key;  // the position's keys before the move
  uint64_t pawn_key;
  int32_t posq[2];         // the piece-square sums before the move
  int32_t halfmove_count;  // the fifty-move clock before the move
  int32_t ep_square;       // the en-passant square before the move
  int32_t castling_info;   // the castling rights mask before the move
  int32_t in_check;        // the check flag before the move
};

struct CastlingSquares {
  int8_t kingside_rook;   // rook used for king-side castling, 64 if none
  int8_t queenside_rook;  // rook used for queen-side castling, 64 if none
  int8_t king_start;      // square the king castles from, 64 if none
};

// The rook square of one castling: side 0 king side, 1 queen side.
inline int castling_rook(const CastlingSquares& cs, int side) {
  return side == 0 ? cs.kingside_rook : cs.queenside_rook;
}

// Invariants between calls of the position routines:
//  - the twelve kind bitboards are disjoint; pieces[c][0] is their union per
//    colour; occupied is the union of both colours;
//  - board[s] holds the kind on s (0 if empty);
//  - each colour has one king, on king_square[c];
//  - hash_key = XOR of piece keys, ep_key when ep_square != 64,
//    castling_keys[castling_info], side_key when black is to move;
//  - pawn_key = XOR of the piece keys of all pawns;
//  - material (kinds 1..5) and posq (kinds 1..6) match their definitions;
//  - in_check is 1 exactly when the side to move's king is attacked;
//  - history[history_count - n].hash_key is the key n plies back.
struct Position {
  Bitboard pieces[2][7];  // [colour][0 = all, 1..6 = kind]
  Bitboard occupied;      // both colours' pieces
  uint64_t hash_key;      // the Zobrist key of the whole position
  uint64_t pawn_key;      // the Zobrist key of the pawns alone, for the pawn cache
  int8_t board[64];       // the kind on each square, 0 (NONE) when empty
  int8_t king_square[2];
  CastlingSquares castling_squares[2];
  int32_t in_check;     // 1 when the side to move's king is attacked
  int32_t material[2];  // per colour, the piece values of its pawns to queens
  int32_t posq[2];      // per colour, the sum of piece_square over its pieces
  int32_t side_to_move;
  int32_t ep_square;  // the square a pawn just passed over in a double push
                      // that an enemy pawn can take on; 64 when none
  // The castling rights mask: 1 white king side, 2 white queen side, 4 black
  // king side, 8 black queen side.
  int32_t castling_info;
  int32_t halfmove_count;     // plies since the last capture or pawn move (fifty-move rule)
  int32_t history_count;      // the undo records in use, the newest at history_count - 1
  int32_t movenumber;         // the full-move number: 1 at the start, up after black's move
  int32_t castling_notation;  // NOTATION_STANDARD or NOTATION_SHREDDER, as the FEN wrote it
  UndoRecord history[HISTORY_SIZE];
};

// Start position and FEN reading. read_fen returns 1 on success and stores
// the number of characters read in *consumed; 0 when the text is cut short
// or the placement runs off the board.
void set_start_position(Position& pos);
int read_fen(Position& pos, const char* text, int* consumed);

// Rejects positions the engine cannot handle safely (not one king per side,
// more than 8 pawns or more pieces than promotions can give a side, a pawn
// on the first or last rank, the side not to move in check) with 0.
// Otherwise drops castling rights without their king and rook in place and
// an en-passant square that no double push could have set, bounds the two
// counters to 0..2^20, fixes the key and returns 1.
int validate_position(Position& pos);

// The reference computations that the incremental updates must reproduce.
uint64_t compute_hash_key(const Position& pos);
uint64_t compute_pawn_key(const Position& pos);
int32_t compute_material(const Position& pos, int colour);
int32_t compute_posq(const Position& pos, int colour);

// The invariants above, each against its definition: the first that does
// not hold, named, or nullptr when all do. incremental_fault checks what
// make_move and take_back keep up to date (keys, sums, occupancy), which
// holds even after a move that leaves the mover's king attacked;
// position_fault checks every invariant, that king's safety included.
const char* incremental_fault(const Position& pos);
const char* position_fault(const Position& pos);

// Room for the longest FEN write_fen produces: 71 placement characters, 10
// for side, rights and en-passant square with their blanks, two counters of
// up to 11 characters each with their blanks, the terminating zero.
constexpr int FEN_BUFFER_SIZE = 128;

// Writes the six-field FEN into buf (FEN_BUFFER_SIZE characters); returns
// the number of characters written including the terminating zero.
int write_fen(const Position& pos, char* buf);
// The FEN letter of the piece on a square (upper case for white), or 0 when
// the square is empty.
char piece_letter_on(const Position& pos, int sq);
// The placement field of a FEN (rank 8 first, runs of empty squares as
// digits) for a board of one letter a square, a1 first, 0 for an empty
// square. Writes at most 71 characters, no terminating zero; returns the
// end of what it wrote.
char* write_placement(const char (&letters)[64], char* out);

// Plays a move of the side to move (never NO_MOVE); returns the moving side's
// pieces that attack the king of the side now to move. take_back undoes the
// last move (no-op when none is stacked).
Bitboard make_move(Position& pos, Move move);
void take_back(Position& pos);

// Drops the oldest undo records so that at most `keep` remain; the rest move
// down. Repetition detection only ever looks halfmove_count plies back.
void trim_history(Position& pos, int keep);

// Move text. parse_move returns NO_MOVE for text that is not read as a move;
// it does not test legality. format_move writes at most 6 characters and the
// terminating zero into a buffer of MOVE_TEXT_SIZE, castling in `notation`
// (one of the NOTATION_ codes).
constexpr int MOVE_TEXT_SIZE = 8;
Move parse_move(const char* text, const Position& pos);
void format_move(char* buf, Move move, const Position& pos, int notation);

// The text diagram with FEN and state fields.
void print_board(FILE* out, const Position& pos);
