// FEN text from outside: read_fen and validate_position, then for every
// accepted position the writer, the board print, the evaluation, exchange
// values and a two-ply walk in which every list is checked against the
// reference generator and every make and take-back against the recomputed
// sums and the saved position.
#include <cstdio>
#include <cstring>
#include <memory>

#include "eval/eval.h"
#include "fuzz_support.h"
#include "movegen/movegen.h"
#include "movegen/see.h"
#include "search/records.h"

namespace {

// The largest exchange gain is a queen, the largest loss a king lost last.
constexpr int32_t SEE_BOUND = 32767 + 950;

FILE* sink() {
  static FILE* f = std::fopen("/dev/null", "w");
  return f;
}

void check_evaluation(const Position& pos) {
  static SearchStats stats;
  const int32_t score = evaluate(pos, -MATE_SCORE, MATE_SCORE, stats);
  FUZZ_CHECK(!is_mate_score(score), &pos);
}

// The writer's output must fit the buffer its callers give it, and read
// back to the same position.
void check_fen_writer(const Position& pos) {
  std::unique_ptr<char[]> fen(new char[FEN_BUFFER_SIZE]);
  const int written = write_fen(pos, fen.get());
  FUZZ_CHECK(written <= FEN_BUFFER_SIZE && int(std::strlen(fen.get())) + 1 == written, &pos);

  static Position again;
  std::memset(&again, 0, sizeof again);
  int consumed = 0;
  FUZZ_CHECK(read_fen(again, fen.get(), &consumed) == 1, &pos);
  FUZZ_CHECK(consumed == written - 1, &pos);
  FUZZ_CHECK(validate_position(again) == 1, &pos);
  // The rook-file notation of a position without rights does not survive
  // the trip.
  if (pos.castling_info == 0) again.castling_notation = pos.castling_notation;
  FUZZ_CHECK(same_position(pos, again), &pos);
}

void walk(Position& pos, int depth) {
  const std::vector<Move> moves = checked_moves(pos);
  PositionSnapshot before;
  save_position(before, pos);
  for (Move m : moves) {
    if (!is_castling(m)) {
      const int32_t gain = see(m, pos);
      FUZZ_CHECK(gain >= -SEE_BOUND && gain <= SEE_BOUND, &pos);
    }
    make_move(pos, m);
    check_position(pos);
    FUZZ_CHECK(pos.history_count == int(before.history.size()) + 1, &pos);
    if (depth > 1) {
      check_evaluation(pos);
      walk(pos, depth - 1);
    }
    take_back(pos);
    FUZZ_CHECK(matches_snapshot(before, pos), &pos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init_engine();
  const std::string text = fuzz_text(data, size);
  static Position pos;
  std::memset(&pos, 0, sizeof pos);
  int consumed = -1;
  if (!read_fen(pos, text.c_str(), &consumed)) return 0;
  FUZZ_CHECK(consumed >= 0 && size_t(consumed) <= text.size(), nullptr);
  if (!validate_position(pos)) return 0;
  check_position(pos);
  check_fen_writer(pos);
  print_board(sink(), pos);
  check_evaluation(pos);
  walk(pos, 2);
  return 0;
}
