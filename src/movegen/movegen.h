// Strictly legal move generation into caller-owned move arrays.
#pragma once

#include "position/attacks.h"

constexpr int32_t NO_SCORE = INT32_MIN;

struct ScoredMove {
  Move move;
  int32_t score;  // ordering score, written by move ordering; NO_SCORE for none
};

// A list over a caller-owned array. The generators append at `end` without a
// bound check: the caller guarantees room for every move of the position.
struct MoveList {
  ScoredMove* begin;
  ScoredMove* end;
  ScoredMove* cursor;  // next entry the picker looks at
  int32_t count;       // moves generated
  int32_t picked;      // moves handed out by the picker
  int32_t sort_limit;  // picks up to this many select the best remaining move
  Move hash_move;      // written by the search before ordering
  Bitboard pinned;     // side-to-move pieces pinned to their king
  Position* position;
};

// The set-up convention every caller follows: begin = end = cursor = first,
// the first entry primed with move 0 and NO_SCORE, counters 0.
void init_move_list(MoveList& list, ScoredMove* first, Position& pos);

// All legal moves: captures (pawn, knight, bishop, rook, queen, king), then
// quiet moves (pawn pushes, knight, bishop, rook, queen, castling and king);
// in check, the evasion generator. Sets count and sort_limit.
void generate_moves(MoveList& list);

// The kinds perft counts: captures (en passant and capturing promotions
// excluded), promotions (capturing or not), castlings, en-passant captures.
struct MoveKindCounts {
  int32_t captures;
  int32_t promotions;
  int32_t castles;
  int32_t en_passant;
};

// The same list as generate_moves, with the kinds of its moves counted into
// `counts` (which it clears first).
void generate_moves(MoveList& list, MoveKindCounts& counts);

// The number of moves generate_moves(list, counts) lists, with their kinds
// counted into `counts` as it counts them; out of check nothing is written
// into the list (perft's last ply, which is counted and not played).
int32_t count_moves(MoveList& list, MoveKindCounts& counts);

// Adds the kinds of the moves from begin to end, generated in a position
// whose en-passant square is `ep_square`, to `counts`.
void count_move_kinds(const ScoredMove* begin, const ScoredMove* end, int ep_square,
                      MoveKindCounts& counts);

// Quiescence list, for a side not in check: every pawn push, then every
// capture. Sets count and sort_limit.
void generate_quiescence_moves(MoveList& list);

// Pieces of `colour` pinned against `king_sq` by sliders of the other colour.
Bitboard pinned_pieces(int colour, int king_sq, const Position& pos);

// Pieces of `colour`, king excepted, that can reach the empty square `sq`
// by a non-capturing move.
Bitboard interposers_to(int colour, int sq, const Position& pos);
