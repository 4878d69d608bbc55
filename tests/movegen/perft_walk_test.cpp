// Walks the positions of both perft suites: counts move paths against the
// suite's numbers, and checks every move two plies deep for legality, for
// the incremental keys, sums and checkers, for an exact take back, and
// every list for the kinds the generator counts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "diag/diag.h"
#include "diag/report.h"
#include "movegen/suite_positions.h"
#include "support/positions.h"

namespace {

std::unique_ptr<Position> load(const std::string& fen) {
  auto pos = fen_position(fen);
  EXPECT_EQ(validate_position(*pos), 1) << fen;
  return pos;
}

// Everything a take back must restore: the record up to the undo stack and
// the undo records still in use (the ones above keep what was pushed).
size_t live_bytes(const Position& pos) {
  return offsetof(Position, history) + size_t(pos.history_count) * sizeof(UndoRecord);
}

struct Snapshot {
  explicit Snapshot(const Position& pos) : copy(std::make_unique<Position>(pos)) {}
  bool restored(const Position& pos) const {
    return live_bytes(pos) == live_bytes(*copy) &&
           std::memcmp(&pos, copy.get(), live_bytes(pos)) == 0;
  }
  std::unique_ptr<Position> copy;
};

bool is_capture_generated(Move m) {
  // Pawn captures, en passant included, are the pawn moves that change file.
  return !is_castling(m) &&
         (move_captured(m) != 0 ||
          (move_piece(m) == PAWN && file_of(move_from(m)) != file_of(move_to(m))));
}

// Out of check, the quiescence list is the full list's pawn pushes followed
// by its captures, each part in the full list's order.
void expect_quiescence_matches(Position& pos, const std::string& where) {
  if (pos.in_check) return;
  ScoredMove full[256], quiet[256];
  MoveList all, q;
  init_move_list(all, full, pos);
  generate_moves(all);
  init_move_list(q, quiet, pos);
  generate_quiescence_moves(q);
  std::vector<Move> expected, pushes;
  for (const ScoredMove* e = all.begin; e != all.end; ++e) {
    if (is_capture_generated(e->move))
      expected.push_back(e->move);
    else if (!is_castling(e->move) && move_piece(e->move) == PAWN)
      pushes.push_back(e->move);
  }
  expected.insert(expected.begin(), pushes.begin(), pushes.end());
  std::vector<Move> got;
  for (const ScoredMove* e = q.begin; e != q.end; ++e) got.push_back(e->move);
  EXPECT_EQ(got, expected) << where;
  EXPECT_EQ(q.count, int(got.size())) << where;
}

// The counting generator writes the same list, and its counts are what
// classifying that list finds; counting without the list (perft's last ply)
// finds the same number and the same counts.
void expect_counted_list_matches(Position& pos, const MoveList& plain, const std::string& where) {
  ScoredMove moves[256];
  MoveList counted;
  init_move_list(counted, moves, pos);
  MoveKindCounts counts;
  generate_moves(counted, counts);
  ASSERT_EQ(counted.count, plain.count) << where;
  for (int i = 0; i < plain.count; ++i)
    ASSERT_EQ(counted.begin[i].move, plain.begin[i].move) << where << " entry " << i;
  MoveKindCounts classified{};
  count_move_kinds(plain.begin, plain.end, pos.ep_square, classified);
  EXPECT_EQ(counts.captures, classified.captures) << where;
  EXPECT_EQ(counts.promotions, classified.promotions) << where;
  EXPECT_EQ(counts.castles, classified.castles) << where;
  EXPECT_EQ(counts.en_passant, classified.en_passant) << where;
  MoveList bare;
  init_move_list(bare, moves, pos);
  MoveKindCounts bare_counts;
  EXPECT_EQ(count_moves(bare, bare_counts), plain.count) << where;
  EXPECT_EQ(bare_counts.captures, classified.captures) << where;
  EXPECT_EQ(bare_counts.promotions, classified.promotions) << where;
  EXPECT_EQ(bare_counts.castles, classified.castles) << where;
  EXPECT_EQ(bare_counts.en_passant, classified.en_passant) << where;
}

// The state after a move against every invariant of the record.
void expect_consistent(const Position& pos, const std::string& where) {
  if (const char* fault = position_fault(pos)) ADD_FAILURE() << where << ": " << fault;
}

void walk(Position& pos, int depth, const std::string& where) {
  expect_quiescence_matches(pos, where);
  if (depth == 0) return;
  ScoredMove moves[256];
  MoveList list;
  init_move_list(list, moves, pos);
  generate_moves(list);
  expect_counted_list_matches(pos, list, where);
  const Snapshot before(pos);
  for (const ScoredMove* e = list.begin; e != list.end; ++e) {
    const std::string path = where + " " + move_text(e->move, pos, pos.castling_notation);
    const Bitboard checkers = make_move(pos, e->move);
    // make_move answers the checkers it found: exactly the attackers of the king.
    EXPECT_EQ(checkers, attackers_to(pos.side_to_move ^ 1, pos.king_square[pos.side_to_move], pos))
        << path;
    expect_consistent(pos, path);
    walk(pos, depth - 1, path);
    take_back(pos);
    ASSERT_TRUE(before.restored(pos)) << path;
    if (testing::Test::HasFailure()) return;  // one broken path is enough
  }
}

class SuiteWalk : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SuiteWalk, PerftMatchesTheSuite) {
  // Depths up to a quarter of a million paths: enough to meet every special
  // move several plies deep while staying quick in the sanitizer build. The
  // whole files run through the executable in the test-mode tests.
  for (const SuiteCase& c : suite_cases(GetParam())) {
    auto pos = load(c.fen);
    int depth = 0;
    while (depth < int(c.expected.size()) && c.expected[depth] <= 250000) ++depth;
    clear_perft_frames();
    perft(depth, 0, *pos, nullptr);
    for (int k = 0; k < depth; ++k)
      EXPECT_EQ(uint64_t(perft_frames[k].all), c.expected[k]) << c.fen << " depth " << k + 1;
  }
}

TEST_P(SuiteWalk, EveryMoveTwoPliesDeepKeepsTheState) {
  for (const SuiteCase& c : suite_cases(GetParam())) {
    auto pos = load(c.fen);
    walk(*pos, 2, c.fen);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Suites, SuiteWalk, testing::Values("standard.txt", "chess960.txt"),
                         [](const testing::TestParamInfo<const char*>& suite) {
                           return std::string(suite.param).substr(0, std::strlen(suite.param) - 4);
                         });

TEST(SuitePositions, UnusableEnPassantSquareIsDropped) {
  // Taking on d3 would open the rank from h4 to the king on a4, so the
  // square is dropped and the six king and pawn moves remain.
  auto pos = load("8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1");
  EXPECT_EQ(pos->ep_square, NO_SQUARE);
  ScoredMove moves[64];
  MoveList list;
  init_move_list(list, moves, *pos);
  generate_moves(list);
  EXPECT_EQ(list.count, 6);
}
