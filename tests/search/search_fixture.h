// A whole engine for search tests: fresh caches and table per test, a
// position from a FEN, and helpers to run a search or call a node search
// directly with the root set up as run_search sets it up.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "frontend/uci.h"
#include "position/tables.h"
#include "search/helpers.h"
#include "search/node_search.h"
#include "search/ordering.h"
#include "search/root.h"
#include "search/time_control.h"
#include "search/tt.h"
#include "support/run_engine.h"

class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_static_tables();
    engine_ = std::make_unique<Engine>();
    set_engine_defaults(*engine_);
  }
  static void TearDownTestSuite() { engine_.reset(); }

  void SetUp() override {
    Engine& e = *engine_;
    ASSERT_EQ(tt_allocate(e.table, 8), 1);
    init_eval_caches();
    std::memset(&e.limits, 0, sizeof e.limits);
    e.multipv = 1;
    e.multipv_option = 1;
    e.fen_export = 0;
    e.debug_mode = 0;
    e.stop_flag = 1;
    set_start_position(e.position);
  }

  Engine& engine() { return *engine_; }
  Position& pos() { return engine_->position; }
  SearchStats& stats() { return engine_->search.stats; }

  void set_fen(const std::string& fen) {
    int consumed = 0;
    ASSERT_EQ(read_fen(pos(), fen.c_str(), &consumed), 1) << fen;
  }

  void play(const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
      const Move m = parse_move(text.c_str(), pos());
      ASSERT_NE(m, NO_MOVE) << text;
      make_move(pos(), m);
    }
  }

  Move move(const std::string& text) { return parse_move(text.c_str(), pos()); }

  // run_search to a fixed depth; the lines it printed.
  std::vector<std::string> search_to_depth(int depth) {
    engine_->limits.depth = depth;
    engine_->stop_flag = 0;
    ::testing::internal::CaptureStdout();
    run_search(*engine_);
    return split_lines(::testing::internal::GetCapturedStdout());
  }

  // The state run_search leaves before its first iteration, with an empty
  // root list, so that ply 1 may be searched directly.
  void prepare_node_search() {
    SearchState& s = engine_->search;
    std::memset(&s, 0, offsetof(SearchState, root_lines));
    s.root_material[WHITE] = pos().material[WHITE];
    s.root_material[BLACK] = pos().material[BLACK];
    s.time_budget = UNLIMITED_TIME;
    init_move_list(s.ply_states[0].moves, s.move_stack, pos());
    engine_->stop_flag = 0;
  }

  static inline std::unique_ptr<Engine> engine_;
};

// A root line without its node count and time, which vary with the build:
// "info score mate 1 depth 3 nodes 41 time 0 pv a1a8  " -> "mate 1 depth 3 pv a1a8  ".
inline std::string score_and_line(const std::string& line) {
  const size_t score = line.find("score ") + 6;
  const size_t nodes = line.find(" nodes ");
  const size_t pv = line.find(" time ");
  const size_t after_time = line.find(' ', pv + 6);
  return line.substr(score, nodes - score) + line.substr(after_time);
}
