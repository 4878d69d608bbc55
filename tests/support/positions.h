// Small helpers for tests that set up positions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "position/position.h"

// A zero-filled position read from a FEN (fails the test if rejected).
inline std::unique_ptr<Position> fen_position(const std::string& fen) {
  auto pos = std::make_unique<Position>();
  int consumed = 0;
  EXPECT_EQ(read_fen(*pos, fen.c_str(), &consumed), 1) << fen;
  return pos;
}

inline std::string fen_of(const Position& pos) {
  char buf[96];
  write_fen(pos, buf);
  return buf;
}

inline std::string move_text(Move m, const Position& pos, int notation) {
  char buf[8];
  format_move(buf, m, pos, notation);
  return buf;
}

inline Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard b = 0;
  for (const char* n : names) b |= Bitboard(1) << ((n[0] - 'a') + 8 * (n[1] - '1'));
  return b;
}

inline int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
