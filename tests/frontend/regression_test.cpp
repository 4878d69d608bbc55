// Inputs from outside that once crashed, overran a buffer or broke an
// invariant, each with the smallest input that showed it, and the rules that
// keep malformed values harmless: options stay in range, every search
// answers, a table that cannot be had is reported and the engine goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "search/tt.h"
#include "support/run_engine.h"

namespace {

std::vector<std::string> run_session(const std::string& input) {
  EngineRun run = run_engine({}, "uci\n" + input);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");  // a sanitizer report lands here
  return split_lines(run.out);
}

// 71 placement characters (the most a FEN can have) and both counters far
// beyond any game.
constexpr const char* LONGEST_FEN =
    "k1b1n1r1/1p1p1p1p/p1p1p1p1/1q1r1b1n/N1B1R1Q1/1P1P1P1P/P1P1P1P1/1N1B1R1K w - - 2147483647 "
    "2147483647";

}  // namespace

// A zero byte right after the first 2047 characters of a long position
// line: the reader looked at the character before the empty text of the
// next piece, one byte in front of its buffer.
TEST(InputRegression, ZeroByteAfterALongPositionPiece) {
  // 404 knight moves, back to the start position, filling exactly 2047
  // characters before the zero byte.
  std::string line = "position startpos moves   ";
  for (int i = 0; i < 101; ++i) line += "g1f3 g8f6 f3g1 f6g8 ";
  ASSERT_EQ(line.size(), 2046u);
  line += ' ';
  std::string input = line + std::string(1, '\0') + "rest\nprint\nisready\n";
  auto out = run_session(input);
  EXPECT_EQ(lines_starting(out, "   FEN: "),
            std::vector<std::string>{
                "   FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 404 203"});
  EXPECT_EQ(out.back(), "readyok");
}

// A half-move clock of 2^31 - 1 overflowed at the first move made on it
// (found through the perft suite reader).
TEST(InputRegression, HugeHalfMoveClockInASuiteLine) {
  const std::string in = temp_path("suite_in"), report = temp_path("suite_out");
  std::ofstream(in) << "bbqnnrkr/NNRKR w HFhf - 02147483647 1;D1 20;D2 400\n";
  EngineRun run = run_engine({"perftsuite", in, report}, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Test Case 1:"), std::string::npos);
  std::remove(in.c_str());
  std::remove(report.c_str());
}

TEST(InputRegression, CountersAreBoundedWhenAPositionIsAccepted) {
  struct Case {
    const char* counters;
    int32_t halfmove, movenumber;
  } cases[] = {
      {"12 105", 12, 105},
      {"2147483647 2147483647", 1 << 20, 1 << 20},
      {"-5 -7", 0, 0},                     // '-' is taken as a digit: wraps far below 0
      {"99999999999 4294967297", -1, -1},  // wrapped: only the bounds hold
  };
  for (const Case& c : cases) {
    auto pos = std::make_unique<Position>();
    const std::string fen = std::string("4k3/8/8/8/8/8/8/4K2R w K - ") + c.counters;
    int consumed = 0;
    ASSERT_EQ(read_fen(*pos, fen.c_str(), &consumed), 1) << fen;
    ASSERT_EQ(validate_position(*pos), 1) << fen;
    EXPECT_GE(pos->halfmove_count, 0) << fen;
    EXPECT_LE(pos->halfmove_count, 1 << 20) << fen;
    EXPECT_GE(pos->movenumber, 0) << fen;
    EXPECT_LE(pos->movenumber, 1 << 20) << fen;
    if (c.halfmove >= 0) {
      EXPECT_EQ(pos->halfmove_count, c.halfmove) << fen;
    }
    if (c.movenumber >= 0) {
      EXPECT_EQ(pos->movenumber, c.movenumber) << fen;
    }
    // Black's move advances both counters, which must not overflow.
    make_move(*pos, parse_move("h1h2", *pos));
    make_move(*pos, parse_move("e8d8", *pos));
    EXPECT_GT(pos->halfmove_count, 0) << fen;
  }
}

// The board print wrote its FEN into 96 characters; the longest FEN needs
// more.
TEST(InputRegression, BoardPrintOfTheLongestFen) {
  auto out = run_session(std::string("position fen ") + LONGEST_FEN + "\nprint\n");
  auto fens = lines_starting(out, "   FEN: ");
  ASSERT_EQ(fens.size(), 1u);
  EXPECT_EQ(fens[0],
            "   FEN: k1b1n1r1/1p1p1p1p/p1p1p1p1/1q1r1b1n/N1B1R1Q1/1P1P1P1P/P1P1P1P1/1N1B1R1K w - "
            "- 1048576 1048576");
  auto pos = std::make_unique<Position>();
  int consumed = 0;
  ASSERT_EQ(read_fen(*pos, LONGEST_FEN, &consumed), 1);
  pos->halfmove_count = pos->movenumber = -2147483647 - 1;
  char buf[FEN_BUFFER_SIZE];
  const int written = write_fen(*pos, buf);
  EXPECT_LE(written, FEN_BUFFER_SIZE);
  EXPECT_EQ(written, int(std::string(buf).size()) + 1);
}

// An en-passant square that no legal history leaves: taking on it would
// open the bishop's diagonal through d5 onto the king on g2, and the
// generator offered the capture. The square is dropped when the position is
// accepted; squares a real double push leaves stay.
TEST(InputRegression, EnPassantSquareOfAnImpossibleDoublePush) {
  struct Case {
    const char* fen;
    bool ep_kept;
  } cases[] = {
      {"4k3/1b6/8/3pP3/8/8/6K1/8 w - d6 0 1", false},
      {"4k3/8/8/3pP3/8/8/6K1/8 w - d6 0 1", true},
      {"2b1k3/8/8/3pP3/6K1/8/8/8 w - d6 0 1", true},  // the push uncovered a check
  };
  for (const Case& c : cases) {
    auto pos = std::make_unique<Position>();
    int consumed = 0;
    ASSERT_EQ(read_fen(*pos, c.fen, &consumed), 1);
    ASSERT_EQ(validate_position(*pos), 1) << c.fen;
    EXPECT_EQ(pos->ep_square, c.ep_kept ? 43 : NO_SQUARE) << c.fen;
    EXPECT_EQ(pos->hash_key, compute_hash_key(*pos)) << c.fen;
    ScoredMove moves[256];
    MoveList list;
    init_move_list(list, moves, *pos);
    generate_moves(list);
    const Move capture = parse_move("e5d6", *pos);
    bool offered = false;
    for (const ScoredMove* e = list.begin; e != list.end; ++e)
      offered = offered || e->move == capture;
    EXPECT_EQ(offered, c.ep_kept && !pos->in_check) << c.fen;
  }
}

// 263 legal moves, more than any move array of the engine holds: the
// listing of the position overran the array of parse_legal_move. Material
// beyond what promotions can give is refused.
TEST(InputRegression, MoreMaterialThanAGameCanHave) {
  auto out = run_session(
      "position fen QQQQQB1k/Q4Q2/Q5QB/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - - 0 1 moves h6e3\nprint\n");
  EXPECT_EQ(
      lines_starting(out, "   FEN: "),
      std::vector<std::string>{"   FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"});
  struct Case {
    const char* fen;
    int accepted;
  } cases[] = {
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/QQQQK3 w - - 0 1", 0},  // two promotions too many
      {"4k3/pppppppp/8/8/8/8/PPPPPPP1/QQK5 w - - 0 1", 1},    // one pawn became a queen
      {"4k3/pppppppp/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", 0},    // nine pawns
      {"4k3/8/8/8/8/8/8/QQQQQQQQ w - - 0 1", 0},              // no king of its own
      {"4k3/pppppppp/8/8/8/8/1QQQQQQQ/QQK5 w - - 0 1", 1},    // nine queens, no pawn
      {"4k3/pppppppp/8/8/8/8/QQQQQQQQ/QQK5 w - - 0 1", 0},    // ten queens
      {"nnnk4/8/8/8/8/8/8/4K3 w - - 0 1", 1},                 // three knights
  };
  for (const Case& c : cases) {
    auto pos = std::make_unique<Position>();
    int consumed = 0;
    ASSERT_EQ(read_fen(*pos, c.fen, &consumed), 1) << c.fen;
    EXPECT_EQ(validate_position(*pos), c.accepted) << c.fen;
  }
}

// Option values of every shape: the option changes only to a value in its
// range, never to anything else.
TEST(InputRegression, MalformedSetoptionValuesKeepOptionsInRange) {
  static Engine engine;
  set_engine_defaults(engine);
  dispatch_line("setoption name FEN_Export value Arena\n", engine);  // 3, away from the default
  struct Case {
    const char* line;
    int32_t hash_mb, multipv, fen_export;
  } cases[] = {
      {"setoption name Hash value 2\n", 2, 1, 3},
      {"setoption name Hash value 0\n", 2, 1, 3},
      {"setoption name Hash value -1\n", 2, 1, 3},
      {"setoption name Hash value 8193\n", 2, 1, 3},
      {"setoption name Hash value 99999999999999999999\n", 2, 1, 3},
      {"setoption name Hash value -99999999999999999999\n", 2, 1, 3},
      {"setoption name Hash value 4294967297\n", 2, 1, 3},  // 2^32 + 1, not 1
      {"setoption name Hash value\n", 2, 1, 3},
      {"setoption name Hash value \xff\xfe\n", 2, 1, 3},
      {"setoption name Hash value 0x10\n", 2, 1, 3},
      {"setoption name Hash value +3\n", 3, 1, 3},
      {"setoption name MultiPV value 11\n", 3, 1, 3},
      {"setoption name MultiPV value -2147483648\n", 3, 1, 3},
      {"setoption name MultiPV value 2147483648\n", 3, 1, 3},
      {"setoption name MultiPV value 10\n", 3, 10, 3},
      {"setoption name MultiPV value 1e3\n", 3, 1, 3},
      {"setoption name MultiPV value 0\n", 3, 1, 3},
      {"setoption name FEN_Export value Shred\n", 3, 1, 3},
      {"setoption name FEN_Export value Shredderx\n", 3, 1, 2},
      {"setoption name FEN_Export value 1\n", 3, 1, 2},
      {"setoption name FEN_Export value\n", 3, 1, 2},
      {"setoption name FEN_Export value X-FEN\n", 3, 1, 1},
      {"setoption name FEN_Export\n", 3, 1, 1},
      {"setoption name\n", 3, 1, 1},
      {"setoption\n", 3, 1, 1},
  };
  for (const Case& c : cases) {
    dispatch_line(c.line, engine);
    EXPECT_EQ(engine.hash_mb, c.hash_mb) << c.line;
    EXPECT_EQ(engine.multipv, c.multipv) << c.line;
    EXPECT_EQ(engine.fen_export, c.fen_export) << c.line;
    EXPECT_EQ(engine.table.bucket_count, tt_buckets_for_mb(engine.hash_mb)) << c.line;
  }
}

// The same for the clock reserve and the strength options: out of range,
// not a number, missing or misspelt, each leaves the option as it was.
TEST(InputRegression, MalformedOverheadAndStrengthValuesChangeNothing) {
  static Engine engine;
  set_engine_defaults(engine, 1);
  EXPECT_EQ(engine.move_overhead, DEFAULT_MOVE_OVERHEAD_MS);
  EXPECT_EQ(engine.limit_strength, 0);
  EXPECT_EQ(engine.uci_elo, MIN_UCI_ELO);
  struct Case {
    const char* line;
    int32_t move_overhead, limit_strength, uci_elo;
    int32_t uci_seed = 0;
  } cases[] = {
      {"setoption name Move Overhead value 250\n", 250, 0, 1350},
      {"setoption name Move Overhead value 5001\n", 250, 0, 1350},
      {"setoption name Move Overhead value -1\n", 250, 0, 1350},
      {"setoption name Move Overhead value x\n", 250, 0, 1350},
      {"setoption name Move Overhead value\n", 250, 0, 1350},
      {"setoption name Move Overhead\n", 250, 0, 1350},
      {"setoption name Move value 30\n", 250, 0, 1350},
      {"setoption name Overhead value 30\n", 250, 0, 1350},
      {"setoption name Move Overhead Extra value 30\n", 250, 0, 1350},
      {"setoption name Move Overhead value 0\n", 0, 0, 1350},
      {"setoption name Move  \t Overhead value 5000\n", 5000, 0, 1350},
      {"setoption name UCI_LimitStrength value maybe\n", 5000, 0, 1350},
      {"setoption name UCI_LimitStrength value\n", 5000, 0, 1350},
      {"setoption name UCI_LimitStrength value TRUE\n", 5000, 0, 1350},
      {"setoption name UCI_LimitStrength value true\n", 5000, 1, 1350},
      {"setoption name UCI_Elo value 1700\n", 5000, 1, 1700},
      {"setoption name UCI_Elo value 1349\n", 5000, 1, 1700},
      {"setoption name UCI_Elo value 1901\n", 5000, 1, 1700},
      {"setoption name UCI_Elo value 99999999999999999999\n", 5000, 1, 1700},
      {"setoption name UCI_Elo value strong\n", 5000, 1, 1700},
      {"setoption name UCI_Elo\n", 5000, 1, 1700},
      {"setoption name UCI_Elo value 1900\n", 5000, 1, 1900},
      {"setoption name UCI_LimitStrength value false\n", 5000, 0, 1900},
      {"setoption name Clear Hash\n", 5000, 0, 1900},
      {"setoption name Clear Hash value 1\n", 5000, 0, 1900},
      {"setoption name UCI_Seed value 2147483647\n", 5000, 0, 1900, 2147483647},
      {"setoption name UCI_Seed value 2147483648\n", 5000, 0, 1900, 2147483647},
      {"setoption name UCI_Seed value -1\n", 5000, 0, 1900, 2147483647},
      {"setoption name UCI_Seed value seven\n", 5000, 0, 1900, 2147483647},
      {"setoption name UCI_Seed\n", 5000, 0, 1900, 2147483647},
      {"setoption name UCI_Seed value 7\n", 5000, 0, 1900, 7},
      {"setoption name UCI_Seed value 0\n", 5000, 0, 1900, 0},
  };
  for (const Case& c : cases) {
    dispatch_line(c.line, engine);
    EXPECT_EQ(engine.move_overhead, c.move_overhead) << c.line;
    EXPECT_EQ(engine.limit_strength, c.limit_strength) << c.line;
    EXPECT_EQ(engine.uci_elo, c.uci_elo) << c.line;
    EXPECT_EQ(engine.uci_seed, c.uci_seed) << c.line;
    EXPECT_EQ(engine.clear_hash_pending, 0) << c.line;
  }
}

TEST(InputRegression, SlowMoverTakesOnlyValuesInItsRange) {
  static Engine engine;
  set_engine_defaults(engine, 1);
  EXPECT_EQ(engine.slow_mover, DEFAULT_SLOW_MOVER);
  const struct {
    const char* line;
    int32_t slow_mover;
  } cases[] = {
      {"setoption name Slow Mover value 250\n", 250},
      {"setoption name Slow Mover value 9\n", 250},
      {"setoption name Slow Mover value 1001\n", 250},
      {"setoption name Slow Mover value x\n", 250},
      {"setoption name Slow Mover\n", 250},
      {"setoption name Slow value 30\n", 250},
      {"setoption name Slow Mover value 10\n", 10},
      {"setoption name Slow Mover value 1000\n", 1000},
  };
  for (const auto& c : cases) {
    dispatch_line(c.line, engine);
    EXPECT_EQ(engine.slow_mover, c.slow_mover) << c.line;
  }
}

// Clock and limit values of every shape: each "go" ends by itself and
// answers with one bestmove.
TEST(InputRegression, MalformedGoValuesStillAnswer) {
  const char* const lines[] = {
      "go wtime -2147483648 btime -2147483648",
      "go wtime -1 btime -1 winc -2147483648 binc -2147483648",
      "go winc 2147483647 binc 2147483647",
      "go wtime 1000 btime 1000 movestogo -1",
      "go wtime 1000 btime 1000 movestogo 2147483647",
      "go wtime 99999999999999999999 btime 1 movetime 30",
      "go movetime -1",
      "go depth -5",
      "go depth 3 nodes -1",
      "go nodes 0",
      "go mate -3",
      "go movetime",
      "go wtime",
      "go searchmoves",
      "go searchmoves e2e5 a1a1 zz depth 2",
      ("go searchmoves a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 "
       "h2h3 h2h4 b1a3 b1c3 g1f3 g1h3 depth 2"),
      "go \xff\x80 depth\x01 2",
  };
  std::string input = "position startpos\n";
  for (const char* l : lines) input += std::string(l) + "\nisready\n";
  auto out = run_session(input);
  int answers = 0;
  for (const auto& l : out) {
    if (l == "readyok") {
      EXPECT_EQ(answers, 1) << "a go line without exactly one bestmove before its readyok";
      answers = 0;
    }
    if (l.rfind("bestmove ", 0) == 0) ++answers;
  }
  EXPECT_EQ(lines_starting(out, "readyok").size(), std::size(lines));
}

// Lines read while a search runs: a new table set for after it, the
// position changers refused, "print" showing the root, the position whole
// afterwards.
TEST(InputRegression, CommandsDuringASearchLeaveThePositionWhole) {
  const std::string feeder =
      "printf 'uci\\nposition startpos moves e2e4\\ngo infinite\\n'; sleep 0.3;"
      "printf 'setoption name Hash value 1\\nset e7e5\\nunset\\n'; sleep 0.3;"
      "printf 'stop\\nprint\\nisready\\n'";
  EngineRun run = run_engine_fed_by(feeder);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  auto out = split_lines(run.out);
  EXPECT_EQ(lines_starting(out, "bestmove").size(), 1u);
  auto fens = lines_starting(out, "   FEN: ");
  ASSERT_FALSE(fens.empty());
  EXPECT_EQ(fens.back(), "   FEN: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  // Right after "stop", "isready" may be answered before the answer is out.
  EXPECT_EQ(lines_starting(out, "readyok").size(), 1u);
}

// Chess960, king on c8 with the queen-side rook on b8 and a white rook on
// a8 (found by the fen fuzz target): the queen-side castle leaves the king
// on c8, and the rook leaving b8 opens the rank. The generator offered it,
// so every spelling of it was played. Now each is refused wherever a move
// comes from outside, for both colours, while the same castle with the
// king safe is still played.
TEST(InputRegression, ChessNineSixtyCastleUncoveringTheKingIsRefused) {
  struct Case {
    const char* fen;
    std::vector<const char*> spellings;
    const char* after;  // nullptr: refused, the position stays
  } cases[] = {
      {"Rrk5/1b4bq/8/8/8/8/7B/4K2R b b - 0 1", {"c8b8", "O-O-O", "0-0-0", "e8c8", "c8c8"}, nullptr},
      {"4k2r/7b/8/8/8/8/1B4BQ/rRK5 w B - 0 1", {"c1b1", "O-O-O", "0-0-0", "e1c1", "c1c1"}, nullptr},
      {"Qrk5/8/8/8/8/8/8/4K3 b b - 0 1", {"c8b8", "O-O-O"}, nullptr},
      {"1rk5/1p6/Q7/8/8/8/8/4K3 b b - 0 1",
       {"c8b8", "O-O-O", "0-0-0"},
       "2kr4/1p6/Q7/8/8/8/8/4K3 w - - 1 2"},
      {"4k3/8/8/8/8/8/8/rNRK3R w HC - 0 1", {"d1c1", "O-O-O"}, "4k3/8/8/8/8/8/8/rNKR3R b - - 1 1"},
  };
  for (const Case& c : cases) {
    const std::string fen = c.fen;
    for (const char* move : c.spellings) {
      auto out = run_session("position fen " + fen + " moves " + move + "\nprint\nposition fen " +
                             fen + "\nset " + move + "\nprint\n");
      const std::string expected = std::string("   FEN: ") + (c.after ? c.after : c.fen);
      EXPECT_EQ(lines_starting(out, "   FEN: "), std::vector<std::string>(2, expected))
          << fen << " " << move;
    }
  }
}

// A table the machine cannot give: the error line, searches without a
// table, and a smaller table afterwards. Needs a limited address space,
// which AddressSanitizer's shadow memory does not allow.
TEST(InputRegression, HashTheMachineCannotAllocate) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits do not mix with AddressSanitizer";
#else
  const std::string out_path = temp_path("hash_out");
  // The second table is asked for once the first search has ended.
  const std::string command =
      "(printf 'uci\\nsetoption name Hash value 8192\\nposition startpos\\ngo depth 3\\n'; "
      "sleep 0.5; printf 'isready\\nsetoption name Hash value 4000\\nsetoption name Hash value "
      "16\\ngo depth 3\\n'; sleep 0.5; printf 'isready\\n') | (ulimit -v 1048576 && '" +
      std::string(ZENTRIK_EXE) + "' >'" + out_path + "' 2>&1)";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0);
  std::ifstream result(out_path);
  std::string text((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
  auto out = split_lines(text);
  EXPECT_EQ(
      lines_starting(out, "info string ERROR: Could not initialise transposition table").size(), 2u)
      << text;
  EXPECT_EQ(lines_starting(out, "bestmove").size(), 2u) << text;
  EXPECT_EQ(lines_starting(out, "readyok").size(), 2u) << text;
  std::remove(out_path.c_str());
#endif
}
