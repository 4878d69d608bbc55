// The root lines: which line a new result replaces, their order, and the
// exact text of the score lines and of the answer.
#include "frontend/search_lines.h"
#include "search/search_fixture.h"

class RootOutputTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    SearchState& s = engine().search;
    std::memset(&s, 0, sizeof s);
    for (RootLine& line : s.root_lines) line.score = -32767;
    s.stats.node_count = 1234;
    s.elapsed = 56;
    // The root list of the start position, as run_search leaves it: the
    // lines shown never outnumber its moves.
    init_move_list(s.ply_states[0].moves, s.move_stack, pos());
    generate_moves(s.ply_states[0].moves);
  }

  void set_line(int k, int32_t score, int iteration, const std::vector<std::string>& moves) {
    RootLine& line = engine().search.root_lines[k];
    line.score = score;
    line.iteration = iteration;
    std::fill(std::begin(line.pv), std::end(line.pv), Move(0));
    // Each move is read in the position the previous ones lead to.
    int made = 0;
    for (const std::string& text : moves) {
      line.pv[made++] = move(text);
      make_move(pos(), line.pv[made - 1]);
    }
    while (made-- > 0) take_back(pos());
  }

  std::string printed_lines() {
    ::testing::internal::CaptureStdout();
    const SearchState& s = engine().search;
    print_root_lines(engine(), s.root_lines, root_line_count(engine()), s.stats.node_count,
                     s.elapsed);
    return ::testing::internal::GetCapturedStdout();
  }

  // Files the moves as the ply-0 row and records it.
  void record(int depth, int32_t score, const std::string& first) {
    Move* row = engine().search.ply_states[0].pv;
    std::fill(row, row + MAX_PLY, Move(0));
    row[0] = move(first);
    record_root_line(depth, score, engine());
  }

  std::vector<std::pair<int32_t, int>> lines(int count) {
    std::vector<std::pair<int32_t, int>> result;
    for (int k = 0; k < count; ++k)
      result.push_back(
          {engine().search.root_lines[k].score, engine().search.root_lines[k].iteration});
    return result;
  }
};

TEST_F(RootOutputTest, ScoreLinesAndTheirMoveLimits) {
  const std::vector<std::string> line = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"};
  struct Case {
    int32_t score;
    const char* expected;
  };
  const Case cases[] = {
      {150, "info score cp 150 depth 7 nodes 1234 time 56 pv e2e4  e7e5  g1f3  b8c6  f1b5  \n"},
      {-32702,
       "info score cp -32702 depth 7 nodes 1234 time 56 pv e2e4  e7e5  g1f3  b8c6  f1b5  \n"},
      {32766, "info score mate 1 depth 7 nodes 1234 time 56 pv e2e4  \n"},
      {32764, "info score mate 2 depth 7 nodes 1234 time 56 pv e2e4  e7e5  g1f3  \n"},
      {32763, "info score mate 2 depth 7 nodes 1234 time 56 pv e2e4  e7e5  g1f3  b8c6  \n"},
      {-32765, "info score mate -1 depth 7 nodes 1234 time 56 pv e2e4  e7e5  \n"},
      {-32764, "info score mate -1 depth 7 nodes 1234 time 56 pv e2e4  e7e5  g1f3  \n"},
      {-32763, "info score mate -2 depth 7 nodes 1234 time 56 pv e2e4  e7e5  g1f3  b8c6  \n"},
  };
  for (const Case& c : cases) {
    set_line(0, c.score, 7, line);
    EXPECT_EQ(printed_lines(), c.expected) << c.score;
  }
}

TEST_F(RootOutputTest, MultiPvLinesAndUnfilledLines) {
  engine().multipv = engine().multipv_option = 3;
  set_line(0, 40, 5, {"e2e4", "e7e5"});
  set_line(1, 12, 5, {"d2d4"});
  EXPECT_EQ(printed_lines(),
            "info score cp 40 depth 5 nodes 1234 time 56 multipv 1 pv e2e4  e7e5  \n"
            "info score cp 12 depth 5 nodes 1234 time 56 multipv 2 pv d2d4  \n"
            "info score mate 0 depth 0 nodes 1234 time 56 multipv 3 pv \n");
}

TEST_F(RootOutputTest, CastlingIsWrittenForTheSideThatCastles) {
  // Shredder notation names the castling side's own king and rook.
  set_fen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
  engine().fen_export = 2;
  set_line(0, 0, 2, {"e1g1", "e8c8"});
  EXPECT_EQ(printed_lines(), "info score cp 0 depth 2 nodes 1234 time 56 pv e1h1  e8a8  \n");
  engine().fen_export = 3;
  EXPECT_EQ(printed_lines(), "info score cp 0 depth 2 nodes 1234 time 56 pv O-O O-O-O \n");
  ::testing::internal::CaptureStdout();
  print_best_move(engine(), WHITE_KINGSIDE, BLACK_QUEENSIDE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bestmove O-O ponder O-O-O\n");
  engine().fen_export = 2;
  ::testing::internal::CaptureStdout();
  print_best_move(engine(), WHITE_KINGSIDE, BLACK_QUEENSIDE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bestmove e1h1  ponder e8a8 \n");
}

TEST_F(RootOutputTest, BestMoveLine) {
  struct Case {
    Move best, ponder;
    const char* expected;
  };
  const Move e2e4 = move("e2e4");
  const Case cases[] = {
      {e2e4, 0, "bestmove e2e4 \n"},
      {e2e4, encode_move(36, 52, 0, PAWN), "bestmove e2e4  ponder e7e5 \n"},
      // Unreachable from a search with a root move, yet never without a line.
      {0, 0, "info string ERROR: no best move\nbestmove 0000\n"},
      {0, e2e4, "info string ERROR: no best move\nbestmove 0000\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    print_best_move(engine(), c.best, c.ponder);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
  }
}

TEST_F(RootOutputTest, RecordReplacesTheShallowestOrLowestLineAndSortsDeepestBestFirst) {
  engine().multipv = 3;
  record(1, 30, "e2e4");
  record(1, 50, "d2d4");
  record(1, 10, "g1f3");
  EXPECT_EQ(lines(3), (std::vector<std::pair<int32_t, int>>{{50, 1}, {30, 1}, {10, 1}}));
  // A depth-2 result replaces the last line (lowest score, same depth).
  record(2, 20, "c2c4");
  EXPECT_EQ(lines(3), (std::vector<std::pair<int32_t, int>>{{20, 2}, {50, 1}, {30, 1}}));
  EXPECT_EQ(engine().search.root_lines[0].pv[0], move("c2c4"));
  // The choice moves on at every line that is shallower OR lower than the
  // current choice: line 1 (depth 1) beats line 0, then line 2 (lower) wins.
  record(2, 5, "b2b3");
  EXPECT_EQ(lines(3), (std::vector<std::pair<int32_t, int>>{{20, 2}, {5, 2}, {50, 1}}));
  // With one line, it is always line 0.
  engine().multipv = 1;
  record(3, -7, "a2a3");
  EXPECT_EQ(lines(1), (std::vector<std::pair<int32_t, int>>{{-7, 3}}));
}

TEST_F(RootOutputTest, TenLinesFitTheRecords) {
  engine().multipv = engine().multipv_option = 10;
  const char* moves[] = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3",
                         "f2f3", "g2g3", "h2h3", "a2a4", "b2b4"};
  for (int k = 0; k < 10; ++k) record(1, k, moves[k]);
  const std::vector<std::string> printed = split_lines(printed_lines());
  ASSERT_EQ(printed.size(), 10u);
  EXPECT_EQ(printed[0], "info score cp 9 depth 1 nodes 1234 time 56 multipv 1 pv b2b4  ");
  EXPECT_EQ(printed[9], "info score cp 0 depth 1 nodes 1234 time 56 multipv 10 pv a2a3  ");
}

// A stop that arrives before the first iteration completes still gets an
// answer: the table's move for the root when it is a root move (with the
// table's reply as the ponder move when legal), else the root move searched
// first.
TEST_F(RootOutputTest, StopBeforeTheFirstIterationAnswersWithTheBestMoveKnown) {
  auto stopped_search = [&](const SearchLimits& limits) {
    engine().limits = limits;
    engine().stop_flag = 1;  // as if "stop" had been read already
    ::testing::internal::CaptureStdout();
    run_search(engine());
    engine().stop_flag = 1;
    return ::testing::internal::GetCapturedStdout();
  };
  SearchLimits depth5{};
  depth5.depth = 5;
  EXPECT_EQ(stopped_search(depth5), "info currmovenumber 1 currmove a2a4 \nbestmove a2a4 \n");

  const Move e2e4 = move("e2e4");
  tt_store(engine().table, pos().hash_key, 0, 3, BOUND_EXACT, 20, e2e4);
  make_move(pos(), e2e4);
  tt_store(engine().table, pos().hash_key, 0, 2, BOUND_EXACT, -20, move("e7e5"));
  take_back(pos());
  EXPECT_EQ(stopped_search(depth5),
            "info currmovenumber 1 currmove a2a4 \nbestmove e2e4  ponder e7e5 \n");
  // The table's move outside the searchmoves list is not taken.
  SearchLimits restricted = depth5;
  restricted.searchmoves[0] = move("d2d4");
  restricted.searchmoves[1] = move("g1f3");
  EXPECT_EQ(stopped_search(restricted), "info currmovenumber 1 currmove d2d4 \nbestmove d2d4 \n");
  // A table move that is no legal move of the root is not taken either.
  tt_store(engine().table, pos().hash_key, 0, 3, BOUND_EXACT, 20, move("e2e5"));
  EXPECT_EQ(stopped_search(depth5), "info currmovenumber 1 currmove a2a4 \nbestmove a2a4 \n");
}
