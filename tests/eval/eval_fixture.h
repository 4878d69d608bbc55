// Shared set-up for the evaluation tests: fresh caches for every test and
// positions read from FEN text (the static tables come from the global test
// environment).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "eval/eval.h"
#include "eval/eval_caches.h"
#include "position/position.h"
#include "position/tables.h"

namespace eval_testing {

// The evaluation tests' caches: taken once, cleared for every test.
inline const EvalCaches& test_caches() {
  static EvalCaches caches = [] {
    EvalCaches c{};
    if (!allocate_eval_caches(c)) std::abort();
    return c;
  }();
  return caches;
}

class EvalFixture : public ::testing::Test {
 protected:
  void SetUp() override { clear_eval_caches(test_caches()); }

  // The position of `fen`, failing the test when the text is not read.
  const Position& load(const char* fen) {
    int consumed = 0;
    EXPECT_EQ(read_fen(pos, fen, &consumed), 1) << fen;
    return pos;
  }

  // A window wide enough that the early exit never answers.
  int32_t eval_wide(const Position& p) { return evaluate(p, -32767, 32767, stats, test_caches()); }

  Position pos{};
  SearchStats stats{};
};

inline Bitboard squares(std::initializer_list<int> list) {
  Bitboard b = 0;
  for (int sq : list) b |= square_bb(sq);
  return b;
}

// Every square of the named files, "a" = the a-file.
inline Bitboard files(const char* names) {
  Bitboard b = 0;
  for (const char* c = names; *c; ++c) b |= FILE_A << (*c - 'a');
  return b;
}

enum Square : int {
  A1,
  B1,
  C1,
  D1,
  E1,
  F1,
  G1,
  H1,
  A2,
  B2,
  C2,
  D2,
  E2,
  F2,
  G2,
  H2,
  A3,
  B3,
  C3,
  D3,
  E3,
  F3,
  G3,
  H3,
  A4,
  B4,
  C4,
  D4,
  E4,
  F4,
  G4,
  H4,
  A5,
  B5,
  C5,
  D5,
  E5,
  F5,
  G5,
  H5,
  A6,
  B6,
  C6,
  D6,
  E6,
  F6,
  G6,
  H6,
  A7,
  B7,
  C7,
  D7,
  E7,
  F7,
  G7,
  H7,
  A8,
  B8,
  C8,
  D8,
  E8,
  F8,
  G8,
  H8,
};

}  // namespace eval_testing
