#include "movegen/movegen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "position/tables.h"
#include "support/positions.h"

namespace {

// A FEN as the test modes load it: read, then checked.
std::unique_ptr<Position> load(const char* fen) {
  auto pos = fen_position(fen);
  EXPECT_EQ(validate_position(*pos), 1) << fen;
  return pos;
}

// The generated list as move texts in list order, with the position's own
// castling notation; "*" marks a move that carries the ep flag.
std::string listed(Position& pos, bool quiescence = false) {
  ScoredMove moves[256];
  MoveList list;
  init_move_list(list, moves, pos);
  if (quiescence)
    generate_quiescence_moves(list);
  else
    generate_moves(list);
  EXPECT_EQ(list.count, list.end - list.begin);
  EXPECT_EQ(list.sort_limit, list.count);
  std::string text;
  for (const ScoredMove* e = list.begin; e != list.end; ++e) {
    std::string t = move_text(e->move, pos, pos.castling_notation);
    if (t.back() == ' ') t.pop_back();
    if (move_has_ep_flag(e->move)) t += '*';
    text += (text.empty() ? "" : " ") + t;
  }
  return text;
}

}  // namespace

TEST(MoveGen, ListsInTheFixedOrder) {
  struct Case {
    const char* what;
    const char* fen;
    const char* moves;
  };
  const Case cases[] = {
      {"start position: pawns a to h, single then double push, then knights",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 "
       "b1a3 b1c3 g1f3 g1h3"},
      {"captures first, promotions queen, rook, bishop, knight", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       "b7a8q b7a8r b7a8b b7a8n b7b8q b7b8r b7b8b b7b8n e1d1 e1f1 e1d2 e1e2 e1f2"},

      // Pins.
      {"pinned knight never moves", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1f2"},
      {"bishop pinned on a file has no move", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1",
       "e1d1 e1f1 e1d2 e1f2"},
      {"rook pinned on a diagonal has no move", "4k3/8/8/b7/8/8/3R4/4K3 w - - 0 1",
       "e1d1 e1f1 e1e2 e1f2"},
      {"queen pinned on a diagonal stays on it and may take the pinner",
       "4k3/8/8/b7/8/8/3Q4/4K3 w - - 0 1", "d2a5 d2c3 d2b4 e1d1 e1f1 e1e2 e1f2"},
      {"pawn pinned on its capture diagonal takes the pinner, cannot push",
       "4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1", "d2c3 e1d1 e1f1 e1e2 e1f2"},
      {"pawn pinned on the other diagonal neither takes nor pushes",
       "4k3/8/8/b7/8/4n3/3P4/4K3 w - - 0 1", "e1e2 e1f2"},
      {"pawn pinned on its file pushes one or two", "4k3/4r3/8/8/8/8/4P3/4K3 w - - 0 1",
       "e2e3 e2e4 e1d1 e1f1 e1d2 e1f2"},

      // The ep flag on double pushes.
      {"enemy pawn beside the landing square sets the flag", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1",
       "e2e3 e2e4* e1d1 e1f1 e1d2 e1f2"},
      {"the only capturer would open the rank to its king: no flag",
       "8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1",
       "h4d4 e2e3 e2e4 h4h1 h4h2 h4h3 h4e4 h4f4 h4g4 h4h5 h4h6 h4h7 h4h8 e1d1 e1f1 e1d2 e1f2"},
      {"two capturers: the flag without the rank test", "8/8/8/8/k2p1p1R/8/4P3/4K3 w - - 0 1",
       "h4f4 e2e3 e2e4* h4h1 h4h2 h4h3 h4g4 h4h5 h4h6 h4h7 h4h8 e1d1 e1f1 e1d2 e1f2"},

      // Castling.
      {"king side not through an attacked f1; queen side still",
       "4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1",
       "a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 "
       "h1h7 h1h8 e1c1 e1d1 e1d2 e1e2"},
      {"an attacked b1 is on the rook's path only: both sides castle",
       "1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
       "a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 "
       "h1h7 h1h8 e1g1 e1c1 e1d1 e1f1 e1d2 e1e2 e1f2"},
      {"Chess960 king b1, rook a1: queen side over c1 and d1", "4k3/8/8/8/8/8/8/RK6 w A - 0 1",
       "a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 b1a1 b1c1 b1a2 b1b2 b1c2"},
      {"Chess960 queen side refused with c1 attacked", "2r1k3/8/8/8/8/8/8/RK6 w A - 0 1",
       "a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 b1a2 b1b2"},
      {"Chess960 queen side refused with d1 occupied", "4k3/8/8/8/8/8/8/RK1N4 w A - 0 1",
       "d1b2 d1f2 d1c3 d1e3 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 b1c1 b1a2 b1b2 b1c2"},
      {"Chess960 king f1 and rook g1 change places", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1",
       "g1h1 g1g2 g1g3 g1g4 g1g5 g1g6 g1g7 g1g8 f1g1 f1e1 f1e2 f1f2 f1g2"},
      {"Chess960 king already on g1: only f1 must be empty", "4k3/8/8/8/8/8/8/6KR w H - 0 1",
       "h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 g1h1 g1f1 g1f2 g1g2 g1h2"},

      // Evasions.
      {"knight check: take the knight or step aside, never castle",
       "4k3/8/8/5B2/8/3n4/8/R3K3 w Q - 0 1", "f5d3 e1d1 e1f1 e1d2 e1e2"},
      {"double check: king moves only", "4k3/8/8/5B2/8/3n4/8/4K2r w - - 0 1", "e1d2 e1e2"},
      {"no step back along the checking file", "4r1k1/8/8/8/8/8/4K3/8 w - - 0 1",
       "e2d1 e2f1 e2d2 e2f2 e2d3 e2f3"},
      {"a pinned piece neither takes the checker nor blocks", "4r1k1/8/8/8/8/3n4/4B3/4K3 w - - 0 1",
       "e1d1 e1f1 e1d2"},
      {"an interposing double push carries the ep flag", "4k3/8/8/b7/2p5/8/1P6/4K3 w - - 0 1",
       "b2b4* e1d1 e1f1 e1e2 e1f2"},
      {"the checking pawn that has just double-pushed is taken en passant",
       "8/8/8/3pP3/4K3/8/8/7k w - d6 0 1", "e4d5 e5d6 e4d3 e4e3 e4f3 e4d4 e4f4 e4f5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pos = load(c.fen);
    EXPECT_EQ(listed(*pos), c.moves) << c.fen;
  }
}

TEST(MoveGen, QuiescenceListsPushesBeforeCaptures) {
  auto pos = load("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(listed(*pos), "e4d5 e4e5 e1d1 e1f1 e1d2 e1e2 e1f2");
  EXPECT_EQ(listed(*pos, true), "e4e5 e4d5");
  // Captures run by kind (pawn, knight, bishop, rook, queen, king), not by
  // square: here the queen stands lowest and the knight highest.
  pos = load("4k3/pp6/6p1/7N/8/6p1/QRBn4/4K3 w - - 0 1");
  EXPECT_EQ(listed(*pos, true), "h5g3 c2g6 b2b7 a2a7 e1d2");
  // Push promotions and double pushes belong to the push generator.
  pos = load("r3k3/1P6/8/8/8/8/3P4/4K3 w - - 0 1");
  EXPECT_EQ(listed(*pos, true), "d2d3 d2d4 b7b8q b7b8r b7b8b b7b8n b7a8q b7a8r b7a8b b7a8n");
}

TEST(MoveGen, GeneratorsLeaveThePositionAsTheyFoundIt) {
  // King, castling and evasion tests lift pieces off `occupied`.
  for (const char* fen :
       {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "4k3/8/8/5B2/8/3n4/8/4K2r w - - 0 1"}) {
    auto pos = load(fen);
    auto before = std::make_unique<Position>(*pos);
    listed(*pos);
    listed(*pos, true);
    EXPECT_EQ(std::memcmp(pos.get(), before.get(), sizeof(Position)), 0) << fen;
  }
}

TEST(MoveGen, PinnedPieces) {
  // White king d4. Pinned: the knight on d6 (rook d8, file), the pawn on c5
  // (bishop a7, anti-diagonal), the rook on f4 (rook h4, rank). Not pinned:
  // e5 and f6 stand together before the queen on h8, and the rook on b4 is
  // behind the black pawn on c4.
  auto pos = load("k2r3q/b7/3N1P2/2P1B3/rRpK1R1r/8/8/8 w - - 0 1");
  EXPECT_EQ(pinned_pieces(WHITE, sq("d4"), *pos), squares({"d6", "c5", "f4"}));
  EXPECT_EQ(pinned_pieces(BLACK, sq("a8"), *pos), 0u);
}

TEST(MoveGen, InterposersTo) {
  auto pos = load("4k3/8/8/8/8/3NP3/3P2P1/2B1K2R w - - 0 1");
  struct Case {
    const char* square;
    Bitboard pieces;
  };
  const Case cases[] = {
      {"e4", squares({"e3"})},        // a single push
      {"g4", squares({"g2"})},        // a double push over an empty g3
      {"d4", 0},                      // d2 may not jump the knight on d3
      {"f4", squares({"d3"})},        // knight
      {"b2", squares({"c1", "d3"})},  // bishop and knight
      {"f1", squares({"h1"})},        // the rook; the king never counts
  };
  for (const Case& c : cases)
    EXPECT_EQ(interposers_to(WHITE, sq(c.square), *pos), c.pieces) << c.square;
}
