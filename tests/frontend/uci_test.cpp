// Whole-executable tests of the UCI session: exact output lines over pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/tablebase.h"
#include "support/run_engine.h"

namespace {

// The Syzygy options are declared by builds that can probe tables.
std::vector<std::string> handshake_lines(std::vector<std::string> lines) {
  // The extra options go in front of the last element, because "uciok" has to stay the closing
  // line of the handshake. The insertion point is end() - 1, so the list passed in must not be
  // empty.
  if (tablebases_available())
    lines.insert(lines.end() - 1,
                 {
                     "option name SyzygyPath type string default <empty>",
                     "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                     "option name Syzygy50MoveRule type check default true",
                     "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
                     "option name SyzygyVerify type check default true",
                 });
  return lines;
}

// Built once, when the test program sets up its globals, so tablebases_available() is asked before
// any test runs. Tests compare the whole list, so the order of the options and every blank count.
// Adjacent literals without a comma form one line: FEN_Export is a single entry over two source
// lines, and the EvalFile default is glued on from the macro.
const std::vector<std::string> HANDSHAKE = handshake_lines({
    "id name Zentrik",
    "id author Ferrandel",
    "option name Hash type spin default 64 min 1 max 8192",
    "option name MultiPV type spin default 1 min 1 max 10",
    "option name FEN_Export type combo default Standard var Arena var X-FEN var Shredder var "
    "Standard",
    "option name UCI_Chess960 type check default false",
    "option name Ponder type check default false",
    "option name Threads type spin default 1 min 1 max 256",
    "option name Move Overhead type spin default 60 min 0 max 5000",
    "option name Slow Mover type spin default 100 min 10 max 1000",
    "option name Clear Hash type button",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1350 min 1350 max 1900",
    "option name UCI_Seed type spin default 0 min 0 max 2147483647",
    "option name UCI_ShowWDL type check default false",
    "option name Use NNUE type check default false",
    "option name EvalFile type string default " ZENTRIK_BUILTIN_NETWORK,
    "uciok",
});

// The lines "print" writes for the start position, compared exactly. The empty first and third
// lines and the blanks at the ends of the castling and file-letter lines are part of the expected
// text.
const std::vector<std::string> START_BOARD = {
    "",
    "   FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "",
    "     *------------------------*",
    "   8 |[r][n][b][q][k][b][n][r]|  Move #1 (white)",
    "   7 |[p][p][p][p][p][p][p][p]|",
    "   6 |   :::   :::   :::   :::|  En passant: -",
    "   5 |:::   :::   :::   :::   |  Castling  : e1h1 e1a1 e8h8 e8a8 ",
    "   4 |   :::   :::   :::   :::|  HM Clock  : 0",
    "   3 |:::   :::   :::   :::   |  Kings     : e1 e8",
    "   2 |<P><P><P><P><P><P><P><P>|  Material  : 4040 : 4040",
    "   1 |<R><N><B><Q><K><B><N><R>|  PoSq      : 120 : 120",
    "     *------------------------*",
    "       a  b  c  d  e  f  g  h ",
};

// Starts a new engine for each call and feeds it the whole input, so no position or option carries
// over from one call to the next. Most inputs have no "quit" and rely on the end of input to end
// the session with exit code 0. The checks are EXPECTs: after a failure the output is still
// returned, and the caller's own comparison is reported as well.
std::vector<std::string> session(const std::string& input) {
  EngineRun run = run_engine({}, input);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  return split_lines(run.out);
}

// Fits only sessions whose first line is accepted as "uci", since it puts one full handshake
// before the given lines.
std::vector<std::string> with_handshake(std::vector<std::string> rest) {
  std::vector<std::string> lines = HANDSHAKE;
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

// The FEN line of each "print" in the output.
std::vector<std::string> printed_fens(const std::vector<std::string>& lines) {
  std::vector<std::string> fens;
  // rfind with start position 0 can match only at the beginning of the line, so it works as a
  // prefix test. The prefix is 8 characters long (three blanks, "FEN:", one blank), which is why
  // substr(8) leaves just the FEN.
  for (const auto& l : lines)
    if (l.rfind("   FEN: ", 0) == 0) fens.push_back(l.substr(8));
  return fens;
}

}  // namespace

// In the last session three lines earn a "readyok": the indented "isready", the one between odd
// bytes, and "isreadyyy" by its prefix. "stopped" is taken as "stop" and prints nothing with no
// search running. "quitting" is taken as "quit", so the "isready" after it gets no answer. The
// sessions that do not start with "uci" expect no output at all.
TEST(UciSession, HandshakeAndIsready) {
  EXPECT_EQ(session("uci\nisready\nquit\n"), with_handshake({"readyok"}));
  EXPECT_EQ(session("ucinewgame\nisready\n"),
            with_handshake({"readyok"}));                             // three letters compared
  EXPECT_EQ(session(" uci\nisready\n"), std::vector<std::string>{});  // no blank skipped
  EXPECT_EQ(session("isready\n"), std::vector<std::string>{});
  EXPECT_EQ(session(""), std::vector<std::string>{});
  // A second uci gets no reply; blanks and odd bytes are separators; prefixes match.
  EXPECT_EQ(
      session(
          "uci\nuci\n   \t isready\n\x01\x85isready\x90\nisreadyyy\nstopped\nquitting\nisready\n"),
      with_handshake({"readyok", "readyok", "readyok"}));
}

// The first input lacks the final newline and its "isready" must still be answered. The second has
// it, and the read that then finds the end of input must not handle the old line again. Either way
// there is exactly one "readyok".
TEST(UciSession, EndOfInputEndsTheSessionWithoutRepeatingTheLastLine) {
  EXPECT_EQ(session("uci\nisready"), with_handshake({"readyok"}));
  EXPECT_EQ(session("uci\nisready\n"), with_handshake({"readyok"}));
}

TEST(UciSession, PrintStartAndChess960Positions) {
  EXPECT_EQ(session("uci\nprint\n"), with_handshake(START_BOARD));
  const auto lines = session(
      "uci\nposition fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\nprint\n");
  // Skips the handshake and compares only the board, so the output must hold at least
  // HANDSHAKE.size() lines. The rights go in as "HFhf" and come out as "FHfh", while the castling
  // line names king square and rook square, h-side rook first.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + HANDSHAKE.size(), lines.end()),
            (std::vector<std::string>{
                "",
                "   FEN: bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w FHfh - 0 1",
                "",
                "     *------------------------*",
                "   8 |[b][b][q][n][n][r][k][r]|  Move #1 (white)",
                "   7 |[p][p][p][p][p][p][p][p]|",
                "   6 |   :::   :::   :::   :::|  En passant: -",
                "   5 |:::   :::   :::   :::   |  Castling  : g1h1 g1f1 g8h8 g8f8 ",
                "   4 |   :::   :::   :::   :::|  HM Clock  : 0",
                "   3 |:::   :::   :::   :::   |  Kings     : g1 g8",
                "   2 |<P><P><P><P><P><P><P><P>|  Material  : 4040 : 4040",
                "   1 |<B><B><Q><N><N><R><K><R>|  PoSq      : 122 : 122",
                "     *------------------------*",
                "       a  b  c  d  e  f  g  h ",
            }));
}

// Each case sends one position command and compares the FEN that "print" then shows, which also
// covers side to move, rights and both counters.
TEST(UciSession, PositionCommand) {
  struct Case {
    const char* commands;
    const char* fen;
  };
  // Without the word "moves" the e2e4 is ignored and the start position remains. "e1e2x" fails
  // because of its last letter alone: e1e2 would be legal there, so the whole word has to match.
  // Castling is accepted as e1g1, O-O and e1h1 with the same result, but in the last case the
  // bishop is still on f1 and e1g1 ends the list. The double pawn steps print "-" for en passant,
  // as no enemy pawn can capture.
  const Case cases[] = {
      {"position startpos moves e2e4 e7e5",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4",
       "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1"},
      {"position startpos e2e4", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      // an illegal move ends the list; the moves before it stay made
      {"position startpos moves e2e4 e7e5 e1e2x g1f3",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"position startpos moves e2e5 d2d4",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"position startpos moves g1f3 g8f6 e2e4 e7e5 f1c4 f8c5 e1g1",
       "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 4"},
      {"position startpos moves g1f3 g8f6 e2e4 e7e5 f1c4 f8c5 O-O",
       "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 4"},
      {"position startpos moves g1f3 g8f6 e2e4 e7e5 f1c4 f8c5 e1h1",
       "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 4"},
      {"position startpos moves g1f3 g8f6 e1g1",
       "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2"},
  };
  for (const Case& c : cases) {
    const auto fens = printed_fens(session(std::string("uci\n") + c.commands + "\nprint\n"));
    // An ASSERT, because the next line reads fens[0], which does not exist if nothing was printed.
    ASSERT_EQ(fens.size(), 1u) << c.commands;
    EXPECT_EQ(fens[0], c.fen) << c.commands;
  }
}

// The kept position differs from the start position, so a rejected FEN that reset the board would
// be noticed too.
TEST(UciSession, RejectedFenKeepsThePreviousPosition) {
  const char* kept = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  // In order: no black king, missing counters, black in check with white to move, a pawn on the
  // first rank, nine pieces on one rank, and an empty FEN.
  for (const char* bad :
       {"8/8/8/8/8/8/8/K7 w - - 0 1", "4k3/8/8/8/8/8/4P3/4K3 w - -", "k7/8/8/8/8/8/8/R6K w - - 0 1",
        "4k3/8/8/8/8/8/8/4K2P w - - 0 1", "rnbqkbnrr/8/8/8/8/8/8/4K3 w - - 0 1", ""}) {
    const auto fens = printed_fens(
        session(std::string("uci\nposition fen ") + kept + "\nposition fen " + bad + "\nprint\n"));
    ASSERT_EQ(fens.size(), 1u);
    EXPECT_EQ(fens[0], kept) << bad;
  }
  // Impossible rights and en-passant squares are dropped, not rejected.
  const auto fens =
      printed_fens(session("uci\nposition fen 8/8/8/8/k2Pp2Q/8/8/3K4 b KQkq d3 0 1\nprint\n"));
  ASSERT_EQ(fens.size(), 1u);
  // There are no rooks, so all four rights go. The capture e4xd3 would take both pawns off the
  // fourth rank and open the line from the queen on h4 to the king on a4, so the en-passant square
  // goes as well.
  EXPECT_EQ(fens[0], "8/8/8/8/k2Pp2Q/8/8/3K4 b - - 0 1");
}

// The five prints show: e2e4 played; the same board after "xyz" and "e7e6x" were refused; the
// start position after one "unset"; the same again after two more with nothing left to take back;
// and d2d4 played, because "settle" matches "set" by its prefix.
TEST(UciSession, SetAndUnset) {
  const auto fens = printed_fens(
      session("uci\nset e2e4\nprint\nset xyz\nset "
              "e7e6x\nprint\nunset\nprint\nunset\nunset\nprint\nsettle d2d4\nprint\n"));
  EXPECT_EQ(fens, (std::vector<std::string>{
                      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
                      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
                      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                      "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1",
                  }));
}

// The single "readyok" shows that no line drew a reply and that the session was still reading at
// the end. Several numbers lie just outside the declared ranges: Hash 0 and 8193, MultiPV 11, Move
// Overhead 5001, UCI_Elo 1349. The 20-digit Hash value does not fit in 64 bits. "Move" alone tests
// an option name cut at its blank.
TEST(UciSession, OptionsAreSilentAndBadValuesChangeNothing) {
  EXPECT_EQ(session("uci\nsetoption name Hash value 16\nsetoption name Hash value 0\n"
                    "setoption name Hash value 8193\nsetoption name hash value 4\n"
                    "setoption name Hash\nsetoption name MultiPV value 11\nsetoption name MultiPV "
                    "value 3abc\n"
                    "setoption name FEN_Export value X-FEN\nsetoption name FEN_Export value Arena\n"
                    "setoption name Nonsense value 1\nsetoption\nsetoption name\n"
                    "setoption name Hash value -5\nsetoption name Hash value 99999999999999999999\n"
                    "setoption name Move Overhead value 5001\nsetoption name Move Overhead\n"
                    "setoption name Move value 100\nsetoption name Clear Hash\n"
                    "setoption name Clear Hash value 1\nsetoption name UCI_Elo value 1349\n"
                    "setoption name UCI_LimitStrength value maybe\n"
                    "debug on\ndebug of\ndebug off\nisready\n"),
            with_handshake({"readyok"}));
}

TEST(UciSession, LongLinesArriveInPieces) {
  // 3,000 characters: the first 2,047 are one line, the rest another; the
  // second piece begins with "isready" and is answered.
  std::string line(2047, ' ');
  // These seven characters start right after the 2,047 blanks, at the head of the second piece.
  // The line is then 2,054 long, so 946 more blanks bring it to 3,000.
  line += "isready";
  line += std::string(3000 - line.size(), ' ');
  EXPECT_EQ(session("uci\n" + line + "\n"), with_handshake({"readyok"}));
}

TEST(UciSession, LongGamesArePlayedWhole) {
  // A knight shuffle of 1,200 plies: the position line is far longer than
  // the line buffer and the game longer than the undo stack.
  std::string moves;
  // One round is four plies and leads back to the start position with all castling rights, since
  // only knights move. It adds 20 characters, so 300 rounds give 1,200 plies and 6,000 characters.
  for (int i = 0; i < 300; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
  const auto fens =
      printed_fens(session("uci\nposition startpos moves" + moves + " e2e4\nprint\n"));
  ASSERT_EQ(fens.size(), 1u);
  // 1,200 plies are 600 full moves, so e2e4 is white's move 601, and as a pawn move it sets the
  // half-move clock to 0. Had the list been cut anywhere, the pawn would still be on e2 or the
  // move number would be lower.
  EXPECT_EQ(fens[0], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 601");
}

TEST(UciSession, CastlingNotationOfTheOptions) {
  // A Chess960 start with the white king on b1 and rooks on a1 and h1: the
  // two castling moves as the first iteration lists them. Standard writes
  // the king's own square; UCI_Chess960 writes king takes rook whatever
  // FEN_Export says; check values other than true and false change nothing.
  const std::string position = "position fen rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1\ngo depth 1\n";
  struct Case {
    const char* options;
    const char* kingside;
    const char* queenside;
  };
  // The blank after a coordinate move is part of the text the engine prints, and the comparison is
  // exact. Values are matched whole here, unlike command words: "truest" leaves the option false.
  // Turning UCI_Chess960 off again brings back the notation chosen by FEN_Export.
  const Case cases[] = {
      {"", "b1g1 ", "b1c1 "},
      {"setoption name FEN_Export value Arena\n", "O-O", "O-O-O"},
      {"setoption name FEN_Export value Shredder\n", "b1h1 ", "b1a1 "},
      {"setoption name UCI_Chess960 value true\n", "b1h1 ", "b1a1 "},
      {"setoption name FEN_Export value Arena\nsetoption name UCI_Chess960 value true\n", "b1h1 ",
       "b1a1 "},
      {"setoption name UCI_Chess960 value true\nsetoption name UCI_Chess960 value false\n", "b1g1 ",
       "b1c1 "},
      {"setoption name FEN_Export value Arena\nsetoption name UCI_Chess960 value true\n"
       "setoption name UCI_Chess960 value false\n",
       "O-O", "O-O-O"},
      {"setoption name UCI_Chess960 value true\nsetoption name UCI_Chess960 value maybe\n"
       "setoption name UCI_Chess960 value TRUE\nsetoption name UCI_Chess960 value falsely\n"
       "setoption name UCI_Chess960\nsetoption name UCI_Chess960 value\n",
       "b1h1 ", "b1a1 "},
      {"setoption name UCI_Chess960 value truest\n", "b1g1 ", "b1c1 "},
      {"setoption name Ponder value true\n", "b1g1 ", "b1c1 "},
  };
  for (const Case& c : cases) {
    const auto lines = session(std::string("uci\n") + c.options + position);
    const auto current = lines_starting(lines, "info currmovenumber ");
    ASSERT_EQ(lines_starting(lines, "bestmove ").size(), 1u);
    std::vector<std::string> texts;
    // " currmove " is 10 characters long, so this takes everything from the move to the end of the
    // line.
    for (const std::string& l : current) texts.push_back(l.substr(l.find(" currmove ") + 10));
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.kingside), texts.end()) << c.options;
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.queenside), texts.end()) << c.options;
  }
  // Setting the check options prints nothing.
  EXPECT_EQ(session("uci\nsetoption name UCI_Chess960 value true\nsetoption name Ponder value "
                    "true\nsetoption name Ponder value maybe\nsetoption name Ponder\nisready\n"),
            with_handshake({"readyok"}));
}

// "eval": the terms of the evaluation, white's view, their total, the total
// for the side to move and what evaluate returns. A rook on the open a-file
// and a passed pawn on the fifth rank, with black to move: 520 + 100
// material, 16 for the file, 4 ranks of 10 for the pawn.
TEST(UciSession, EvalPrintsTheTermsAndTheTotals) {
  // The terms add up to the total: 620 + 29 + 16 + 40 = 705. Black is to move, so the last two
  // lines carry the opposite sign. There are two entries on most source lines, 17 in all.
  const std::vector<std::string> trace = {
      "term                       white", "material                     620",
      "piece_squares                 29", "rook_files                    16",
      "passed_pawns                  40", "rooks_behind_passers           0",
      "weak_pawns                     0", "rooks_on_weak_pawns            0",
      "bishop_pair                    0", "rook_against_minors            0",
      "undeveloped_minors             0", "bishop_mobility                0",
      "back_rank_rooks                0", "king_shelter                   0",
      "total                        705", "black to move               -705",
      "evaluate                    -705",
  };
  const char* fen = "4k3/8/8/3P4/8/8/8/R3K3 b - - 0 1";
  EXPECT_EQ(session(std::string("uci\nposition fen ") + fen + "\neval\n"), with_handshake(trace));
  // The test mode takes the FEN as an argument and reads no commands, so its output has no
  // handshake and must equal the trace alone.
  const EngineRun mode = run_engine({"eval", fen}, "");
  EXPECT_EQ(mode.exit_code, 0);
  EXPECT_EQ(split_lines(mode.out), trace);

  // In check (the evaluation does not look at checks), and a bare king: the
  // command and the test mode print the same lines.
  for (const char* other :
       {"4k3/4Q3/8/8/8/8/7r/K7 b - - 0 1", "8/8/8/4k3/8/8/8/1BN1K3 w - - 0 1"}) {
    std::vector<std::string> lines =
        session(std::string("uci\nposition fen ") + other + "\neval\n");
    // Drops the handshake, which only the session prints, so that both outputs can be compared
    // line by line.
    lines.erase(lines.begin(), lines.begin() + HANDSHAKE.size());
    EXPECT_EQ(lines, split_lines(run_engine({"eval", other}, "").out)) << other;
    // The first character tells the two FENs apart: the one beginning with '8' has the bare black
    // king and prints a short form of 5 lines, the other the full 17.
    EXPECT_EQ(lines.size(), std::string(other)[0] == '8' ? 5u : 17u) << other;
  }
}

// While a search runs, "eval" is not answered: the position is the search's.
TEST(UciSession, EvalWaitsForNoSearch) {
  // The pauses matter: the first lets the search get going before "eval" arrives, the second lets
  // "eval" be read before "stop". Sent in one block, the commands might not meet a running search.
  const EngineRun run = run_engine_fed_by(
      "printf 'uci\\ngo infinite\\n'; sleep 0.2; printf 'eval\\n'; sleep 0.1; printf 'stop\\n'");
  const std::vector<std::string> lines = split_lines(run.out);
  // "evaluate " begins the last line of a trace, so finding none means "eval" was not answered,
  // neither during the search nor after it. The one "bestmove" shows that the search ended with
  // its normal answer.
  EXPECT_EQ(lines_starting(lines, "evaluate ").size(), 0u);
  EXPECT_EQ(lines_starting(lines, "bestmove ").size(), 1u);
}
