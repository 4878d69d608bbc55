#include "movegen/see.h"

#include <algorithm>

#include "position/attacks.h"
#include "position/tables.h"

namespace {

// No legal position comes near this many captures on one square; the
// exchange simply stops there.
constexpr int SWAP_LIST_SIZE = 32;

// Squares beyond `sq` as seen from `target`, judged by square number alone:
// below sq when the target lies above it, above sq otherwise.
inline Bitboard far_side(int target, int sq) {
  const Bitboard below = square_bb(sq) - 1;
  return target > sq ? below : ~(below | square_bb(sq));
}

// Sliders of both colours revealed behind `sq` once the piece there has
// taken part in the exchange on `target`: xray_sliders of either colour,
// with one lookup for the two, on the far side.
inline Bitboard xray_behind(int target, int sq, const Position& pos) {
  const int line = line_kind[target][sq];
  if (line == NO_LINE) return 0;  // a knight's or a king's step: nothing stands behind
  const Bitboard* white = pos.pieces[WHITE];
  const Bitboard* black = pos.pieces[BLACK];
  const Bitboard queens = white[QUEEN] | black[QUEEN];
  return family_sliders(sq, line, pos.occupied, white[ROOK] | black[ROOK] | queens,
                        white[BISHOP] | black[BISHOP] | queens) &
         far_side(target, sq);
}

}  // namespace

int32_t see(Move move, const Position& pos) {
  const int us = pos.side_to_move;
  const int them = us ^ 1;
  const int target = move_to(move);
  const int from = move_from(move);

  // Step 1. The pieces in play: every piece of either side bearing on the
  // target, less the mover, which has already made the first capture, plus
  // the sliders the mover uncovered by leaving its square.
  Bitboard in_play = all_attackers_to(target, pos) & ~square_bb(from);
  in_play |= xray_behind(target, from, pos);

  // Step 2. The swap list: gain[d] is what the d-th capture wins minus
  // gain[d - 1], from the capturing side's view; `on_target` is the value of
  // the piece standing on the target after the last capture, the one the
  // next capture wins. The first capture wins whatever stood on the target.
  int32_t gain[SWAP_LIST_SIZE];
  gain[0] = piece_value[pos.board[target]];
  int32_t on_target = piece_value[pos.board[from]];
  int side = them;
  int d = 1;

  // Step 3. The exchange: the sides take turns recapturing with their least
  // valuable piece in play, the king last, until one side has nothing left.
  // Whether the king's recapture is legal is not asked.
  while (in_play != 0 && d < SWAP_LIST_SIZE) {
    // Step 3a. The next capturer: the side's least valuable piece in play,
    // the lowest square first among equals; the king only when nothing else.
    int sq = NO_SQUARE;
    for (int kind = PAWN; kind <= QUEEN; ++kind) {
      const Bitboard candidates = pos.pieces[side][kind] & in_play;
      if (candidates != 0) {
        sq = bit_scan(candidates);
        break;
      }
    }
    if (sq == NO_SQUARE) {
      const int king = pos.king_square[side];
      if ((in_play & square_bb(king)) == 0) break;
      sq = king;
    }

    // Step 3b. X-rays: the capturer leaves its square, which can open the
    // line to a slider standing behind it on the far side from the target.
    in_play &= ~square_bb(sq);
    in_play |= xray_behind(target, sq, pos);

    // Step 3c. Record the capture: it wins the piece on the target, less
    // what the opponent's previous capture had gained, and the capturer now
    // stands there for the other side to take.
    gain[d] = on_target - gain[d - 1];
    ++d;
    on_target = piece_value[pos.board[sq]];
    side ^= 1;
  }

  // Step 4. Either side may stop capturing when going on would lose: fold
  // the list from its end, each side keeping the better of standing pat and
  // the outcome of continuing.
  for (int i = d - 2; i >= 0; --i) gain[i] = -std::max(-gain[i], gain[i + 1]);

  // Step 5. The first entry is now the value of the whole exchange for the
  // side that moved.
  return gain[0];
}
