// The evaluation trace: its rows come from the term functions and add up to
// what evaluate returns, over every position of the perft suites and every
// position two plies from them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "eval/eval_fixture.h"
#include "movegen/movegen.h"
#include "support/run_engine.h"

namespace {

using eval_testing::EvalFixture;
using eval_testing::test_caches;

// The FEN of every line of a suite file (the text before the first ';').
std::vector<std::string> suite_fens(const std::string& path) {
  std::vector<std::string> fens;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t cut = line.find(';');
    if (cut != std::string::npos && cut > 0) fens.push_back(line.substr(0, cut));
  }
  return fens;
}

class EvalTraceTest : public EvalFixture {
 protected:
  // Checks the trace of `fen` against evaluate; false when the FEN is not a
  // position the engine plays.
  bool check(const std::string& fen) {
    int consumed = 0;
    if (!read_fen(pos, fen.c_str(), &consumed) || !validate_position(pos)) return false;
    check_position(fen);
    return true;
  }

  // The position and every position within `plies` moves of it; returns
  // how many were checked.
  int walk(const std::string& fen, int plies, int ply = 0) {
    check_position(fen);
    if (plies == ply) return 1;
    MoveList list;
    init_move_list(list, moves[ply], pos);
    generate_moves(list);
    int n = 1;
    for (const ScoredMove* m = list.begin; m < list.end; ++m) {
      make_move(pos, m->move);
      n += walk(fen, plies, ply + 1);
      take_back(pos);
    }
    return n;
  }

  void check_position(const std::string& fen) {
    EvalTrace trace;
    trace_evaluation(pos, test_caches(), trace);
    int32_t sum = 0;
    for (int i = 0; i < trace.count; ++i) sum += trace.rows[i].value;
    EXPECT_EQ(sum, trace.white_total) << fen;
    EXPECT_EQ(trace.side_to_move_total, pos.side_to_move == WHITE ? sum : -sum) << fen;
    EXPECT_EQ(trace.evaluation, trace.side_to_move_total) << fen;
    EXPECT_EQ(eval_wide(pos), trace.evaluation) << fen;
    const bool bare = trace.count == 1 && std::string(trace.rows[0].term) == "bare_king";
    EXPECT_TRUE(bare || trace.count == 13) << fen;
  }

  ScoredMove moves[3][256];
};

}  // namespace

TEST_F(EvalTraceTest, RowsAddUpToTheEvaluationOverThePerftSuites) {
  std::vector<std::string> suites = {test_data("standard.txt"), test_data("chess960.txt")};
  // The shared suites when the build found them.
  const std::string shared = ZENTRIK_SHARED_DIR;
  if (!shared.empty())
    for (const char* name : {"standard.txt", "chess960.txt", "standard_extended.txt"})
      suites.push_back(shared + "/perft/" + name);
  int checked = 0, files = 0;
  for (const std::string& suite : suites) {
    const std::vector<std::string> fens = suite_fens(suite);
    if (fens.empty()) continue;
    ++files;
    for (const std::string& fen : fens) {
      int consumed = 0;
      if (read_fen(pos, fen.c_str(), &consumed) && validate_position(pos)) checked += walk(fen, 2);
    }
  }
  EXPECT_GE(files, 2) << "the suites in tests/data are always there";
  std::printf("eval trace checked on %d positions (suite positions and two plies on)\n", checked);
  EXPECT_GT(checked, 10000);
}

// Positions that reach each kind of row: the bare-king rules (edge drive,
// bishop and knight, no mating force), in check, and pawnless.
TEST_F(EvalTraceTest, BareKingsChecksAndPawnlessPositions) {
  const char* fens[] = {
      "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",         // rook against the bare king
      "8/8/8/4k3/8/8/8/1BN1K3 b - - 0 1",       // bishop and knight
      "8/8/8/4k3/8/8/8/1N2K3 w - - 0 1",        // no mating force
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1",          // kings alone
      "4k3/8/8/8/8/8/8/4KR2 b - - 0 1",         // white has material, black is bare
      "4k3/4Q3/8/8/8/8/7r/K7 b - - 0 1",        // black to move in check
      "r3k2r/8/8/8/8/8/8/R2QK2R b KQkq - 0 1",  // pawnless with the shelter term
  };
  for (const char* fen : fens) EXPECT_TRUE(check(fen)) << fen;
}
