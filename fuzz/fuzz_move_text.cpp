// Move text from outside: parse_move and parse_legal_move on positions
// reached from a few real ones by moves the input picks, and format_move of
// every legal move under every notation into a buffer of exactly 6 bytes.
//
// Input layout: byte 0 picks the start position, byte 1 the number of moves
// (0..7) to play from it, the next bytes pick each move; the rest is the
// move text.
#include <algorithm>
#include <cstring>
#include <memory>

#include "frontend/uci.h"
#include "fuzz_support.h"
#include "movegen/movegen.h"

namespace {

const char* const start_fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
    "1r2k1r1/pbppnp1p/1b3P2/8/Q7/B1PB1q2/P1P2PPP/1R2K1R1 w GBgb - 0 1",
    "4k3/8/8/8/3p4/8/4P3/4K2R w K - 0 1",
    "r3k3/1P6/8/8/8/8/6p1/4K2R b Kq - 0 1",
};
constexpr int START_COUNT = int(sizeof start_fens / sizeof start_fens[0]);

Position& start_position(int index) {
  static std::unique_ptr<Position> positions[START_COUNT];
  std::unique_ptr<Position>& p = positions[index];
  if (!p) {
    p = std::make_unique<Position>();
    int consumed = 0;
    FUZZ_CHECK(read_fen(*p, start_fens[index], &consumed) && validate_position(*p), nullptr);
  }
  return *p;
}

bool standard_castling(const Position& pos, int colour) {
  const CastlingSquares& cs = pos.castling_squares[colour];
  return cs.king_start == (colour == WHITE ? 4 : 60);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init_engine();
  if (size < 2) return 0;
  static Position pos;
  pos = start_position(data[0] % START_COUNT);
  const int plies = data[1] % 8;
  size_t used = 2;
  for (int i = 0; i < plies && used < size; ++i, ++used) {
    const std::vector<Move> moves = checked_moves(pos);
    if (moves.empty()) break;
    make_move(pos, moves[data[used] % moves.size()]);
  }
  const std::string text = fuzz_text(data + used, size - used);

  PositionSnapshot before;
  save_position(before, pos);
  const std::vector<Move> legal = checked_moves(pos);
  const Move parsed = parse_move(text.c_str(), pos);
  FUZZ_CHECK(matches_snapshot(before, pos), &pos);
  const Move legal_parsed = parse_legal_move(text.c_str(), pos);
  FUZZ_CHECK(matches_snapshot(before, pos), &pos);
  const bool listed = std::find(legal.begin(), legal.end(), parsed) != legal.end();
  if (legal_parsed != NO_MOVE) {
    FUZZ_CHECK(legal_parsed == parsed, &pos);
    FUZZ_CHECK(listed, &pos);
  } else {
    FUZZ_CHECK(parsed == NO_MOVE || !listed, &pos);
  }
  if (parsed != NO_MOVE && !is_castling(parsed)) {
    // The parser reads only real squares and a piece of the side to move.
    FUZZ_CHECK(pos.pieces[pos.side_to_move][0] & square_bb(move_from(parsed)), &pos);
    FUZZ_CHECK(move_piece(parsed) == pos.board[move_from(parsed)], &pos);
  }

  // Exactly 6 bytes on the heap: a longer text shows as an overflow.
  std::unique_ptr<char[]> buf(new char[6]);
  const int notation = text.empty() ? 0 : uint8_t(text[0]) % 4;
  if (parsed != NO_MOVE) format_move(buf.get(), parsed, pos, notation);
  for (Move m : legal) {
    for (int n = 0; n < 4; ++n) {
      format_move(buf.get(), m, pos, n);
      // Written texts read back as the same move, except the king's-move
      // spellings (b1g1) of the Standard and X-FEN notations in Chess960
      // set-ups, which can read as a king step.
      std::string written(buf.get());
      while (!written.empty() && written.back() == ' ') written.pop_back();
      const int colour = castling_colour(m);
      if (is_castling(m) && n < 2 && !standard_castling(pos, colour)) continue;
      FUZZ_CHECK(parse_move(written.c_str(), pos) == m, &pos);
    }
  }
  return 0;
}
