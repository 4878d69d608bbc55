// Shared pieces of the fuzz targets: one-time set-up, a failure report that
// aborts (libFuzzer then saves the input), the consistency checks on a
// position and an independent, slow legal-move reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "position/position.h"

// Static tables, evaluation caches, reduction tables and a 1 MB table, once
// per process.
void fuzz_init_engine();

[[noreturn]] void fuzz_fail(const char* what, const Position* pos, const char* file, int line);

#define FUZZ_CHECK(cond, pos)                                 \
  do {                                                        \
    if (!(cond)) fuzz_fail(#cond, (pos), __FILE__, __LINE__); \
  } while (0)

// The fuzz input as a zero-terminated string, cut at its first zero byte.
std::string fuzz_text(const uint8_t* data, size_t size);

// Every invariant of the record holds (position_fault); otherwise fails
// naming the first that does not.
void check_position(const Position& pos);

// The bytes that define the position: everything before the undo stack and
// the records of the stack that are in use.
bool same_position(const Position& a, const Position& b);

// Legal moves found by trying every from/to pair against the attack tables
// and making each candidate; castling by the rules of the game (path empty
// but for king and rook, the king's squares not attacked). Pawn double
// pushes take their ep flag from parse_move.
std::vector<Move> reference_moves(Position& pos);

// generate_moves into a roomy array; the list in generator order.
std::vector<Move> generated_moves(Position& pos);
// The same, checked against reference_moves.
std::vector<Move> checked_moves(Position& pos);

// Capacity every caller of the generator reserves for one position.
constexpr int MOVE_LIST_ROOM = 256;

// A copy of the defining bytes of a position (see same_position), cheaper
// than copying the whole undo stack for every move of a walk.
struct PositionSnapshot {
  unsigned char head[offsetof(Position, history)];
  std::vector<UndoRecord> history;
};
void save_position(PositionSnapshot& snapshot, const Position& pos);
bool matches_snapshot(const PositionSnapshot& snapshot, const Position& pos);
