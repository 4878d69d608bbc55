// Move ordering: scoring freshly generated lists, handing moves out best
// first, and the killer slots.
#include "search/ordering.h"

#include <algorithm>
#include <cstdlib>

#include "movegen/see.h"
#include "position/tables.h"

namespace {

constexpr int32_t HASH_MOVE_SCORE = 2147483647;
constexpr int32_t MATE_KILLER_SCORE = 2147483645;
constexpr int32_t CASTLING_SCORE = 30;
constexpr int32_t QUEEN_PROMOTION_SCORE = 32767;
constexpr int32_t KILLER_SCORE = 50;
// Under-promotions score their promotion piece plus this, below every quiet
// move's piece-square difference: -32766 for a knight up to -32764 for a rook.
constexpr int32_t UNDER_PROMOTION_BASE = -32768;
// In a helper thread's lists the quiet moves take a band from about -16600
// up to just below 0, ordered by their history (see quiet_score), so all of
// them still come after castling and the killers; its bad captures move below
// the band, and the under-promotions stay last of all.
constexpr int32_t HISTORY_BAND = -8300;
constexpr int32_t HELPER_BAD_CAPTURE_SHIFT = -20000;
// A cut at depth d moves the history by 32 * min(d * d, 400), less the part
// that keeps every score within HISTORY_LIMIT either way.
constexpr int32_t HISTORY_BONUS_SCALE = 32;
constexpr int HISTORY_MAX_DEPTH_SQUARED = 400;

// Neither a capture (en passant aside, which carries no captured kind) nor a
// promotion.
inline bool is_quiet(Move m) { return (m & (CAPTURE_MASK | PROMOTION_MASK)) == 0; }
// The moves a helper's history scores: the quiet ones but castling, which
// always scores as castling (and whose code names no piece or square).
inline bool has_history(Move m) { return is_quiet(m) && !is_castling(m); }

// A capture's ordering score where no exchange is looked at: the value of
// the piece taken, less that of the taker, which a king never risks.
inline int32_t capture_gain(int piece, int captured) {
  return piece == KING ? piece_value[captured] : piece_value[captured] - piece_value[piece];
}

// Slot 0 takes every new move; slot 1 only a move that repeats slot 0.
inline void remember(Move m, Move slots[2]) {
  if (m == slots[0])
    slots[1] = m;
  else
    slots[0] = m;
}

// A quiet move's ordering score: the piece-square gain of the move, and in a
// helper thread its history on top, placed in the helpers' quiet band.
inline int32_t quiet_score(const PlyState& ply_state, int us, int piece, Move m) {
  const int32_t gain = piece_square[us][piece][move_to(m)] - piece_square[us][piece][move_from(m)];
  if (ply_state.history == nullptr) return gain;
  return gain + HISTORY_BAND + ply_state.history->score[us][piece][move_to(m)] / 2;
}

// The first entry with the highest score from the cursor on, or null when
// every entry left has none.
inline ScoredMove* best_remaining(const MoveList& list) {
  ScoredMove* best = nullptr;
  int32_t best_score = NO_SCORE;
  for (ScoredMove* p = list.cursor; p < list.end; ++p) {
    if (p->score > best_score) {
      best_score = p->score;
      best = p;
    }
  }
  return best;
}

// Hands out the selected entry, swapped to the cursor.
inline Move take_selected(MoveList& list, ScoredMove* best) {
  const ScoredMove chosen = *best;
  *best = *list.cursor;
  *list.cursor = chosen;
  ++list.cursor;
  ++list.picked;
  return chosen.move;
}

}  // namespace

Move pick_next_move(MoveList& list) {
  if (list.picked <= list.sort_limit) {
    ScoredMove* best = best_remaining(list);
    if (best == nullptr) return 0;
    return take_selected(list, best);
  }
  while (list.cursor < list.end) {
    const ScoredMove* p = list.cursor++;
    if (p->score != NO_SCORE) {
      ++list.picked;
      return p->move;
    }
  }
  return 0;
}

namespace {

// Scores the entries from `first` to the end of the list; returns how many
// of them count as good (they decide how far the picker selects).
int score_from(PlyState& ply_state, ScoredMove* first) {
  MoveList& list = ply_state.moves;
  const Position& pos = *list.position;
  const int us = pos.side_to_move;
  int good = 0;
  for (ScoredMove* p = first; p < list.end; ++p) {
    const Move m = p->move;
    const int captured = move_captured(m);
    const int piece = move_piece(m);
    const int promotion = move_promotion(m);
    int32_t score;
    bool is_good = true;
    if (m == list.hash_move) {
      score = HASH_MOVE_SCORE;
    } else if (m == ply_state.mate_killers[0] || m == ply_state.mate_killers[1]) {
      score = MATE_KILLER_SCORE;
    } else if (has_history(m)) {
      // Quiet moves, the bulk of a list, go straight to the last two cases.
      if (m == ply_state.killers[0] || m == ply_state.killers[1]) {
        score = KILLER_SCORE;
      } else {
        score = quiet_score(ply_state, us, piece, m);
        is_good = false;
      }
    } else if (is_castling(m)) {
      score = CASTLING_SCORE;
    } else if (promotion == QUEEN) {
      score = QUEEN_PROMOTION_SCORE;
    } else if (promotion != 0) {
      // Under-promotions come last of all.
      score = UNDER_PROMOTION_BASE + promotion;
      is_good = false;
    } else {
      // What is left is a capture: every move without a captured kind or a
      // promotion but castling took the quiet branch above.
      if (piece == KING || piece < captured) {
        score = capture_gain(piece, captured);
      } else {
        score = see(m, pos);
        is_good = score >= 0;
        if (!is_good && ply_state.history != nullptr) score += HELPER_BAD_CAPTURE_SHIFT;
      }
    }
    p->score = score;
    good += is_good;
  }
  return good;
}

// The picker selects the good moves and an eighth of the rest by score, then
// hands out the others as they lie; a helper selects all of them, its quiet
// moves being ordered by their history.
inline void set_sort_limit(PlyState& ply_state, int good) {
  MoveList& list = ply_state.moves;
  list.sort_limit = ply_state.history != nullptr ? list.count : good + (list.count - good) / 8;
}

}  // namespace

void score_moves(PlyState& ply_state) {
  MoveList& list = ply_state.moves;
  set_sort_limit(ply_state, score_from(ply_state, list.begin));
}

Move pick_first_move(PlyState& ply_state) {
  MoveList& list = ply_state.moves;
  const Move hash = list.hash_move;
  if (hash != 0) {
    for (ScoredMove* p = list.begin; p < list.end; ++p) {
      if (p->move != hash) continue;
      // The table move outscores every other move, so the picker would hand
      // it out first and swap it with the front entry; do just that. The
      // other scores are not needed unless a second move is asked for.
      *p = *list.begin;
      *list.begin = ScoredMove{hash, HASH_MOVE_SCORE};
      list.cursor = list.begin + 1;
      list.picked = 1;
      ply_state.unscored = 1;
      return hash;
    }
  }
  score_moves(ply_state);
  return pick_next_move(list);
}

Move pick_later_move(PlyState& ply_state) {
  MoveList& list = ply_state.moves;
  if (ply_state.unscored) {
    // The table move at the front is one of the good ones.
    ply_state.unscored = 0;
    set_sort_limit(ply_state, 1 + score_from(ply_state, list.begin + 1));
  }
  if (ScoredMove* best = ply_state.next_best) {
    ply_state.next_best = nullptr;
    return take_selected(list, best);
  }
  return pick_next_move(list);
}

Move peek_next_move(PlyState& ply_state) {
  MoveList& list = ply_state.moves;
  if (ply_state.unscored || list.cursor >= list.end) return 0;
  if (list.picked > list.sort_limit) return list.cursor->score != NO_SCORE ? list.cursor->move : 0;
  // The list stays as it is until the next pick (the children's lists lie
  // beyond its end), so this scan finds what that pick's scan would.
  ply_state.next_best = best_remaining(list);
  return ply_state.next_best != nullptr ? ply_state.next_best->move : 0;
}

void score_quiescence_moves(PlyState& ply_state) {
  MoveList& list = ply_state.moves;
  const Position& pos = *list.position;
  for (ScoredMove* p = list.begin; p < list.end; ++p) {
    const Move m = p->move;
    const int captured = move_captured(m);
    const int promotion = move_promotion(m);
    if (captured != 0) {
      if (promotion == QUEEN)
        p->score = piece_value[captured] + 5;
      else if (promotion != 0)
        p->score = NO_SCORE;
      else
        p->score = capture_gain(move_piece(m), captured);
    } else if (move_to(m) == pos.ep_square) {
      // Only an en-passant capture reaches the en-passant square: a push
      // there would start from the square of the pawn that passed it.
      p->score = 1;
    } else if (promotion == QUEEN && see(m, pos) >= 0) {
      p->score = 5;
    } else {
      p->score = NO_SCORE;
      p->move = 0;
    }
  }
}

void store_killer(Move m, bool is_mate, PlyState& ply_state) {
  if (is_mate)
    remember(m, ply_state.mate_killers);
  else if (move_captured(m) == 0)
    remember(m, ply_state.killers);
}

namespace {

// One history score moved by `bonus` (negative for a loss): the nearer it
// already is to HISTORY_LIMIT on that side, the less it moves.
inline void adjust_history(int32_t& score, int32_t bonus) {
  score += bonus - score * std::abs(bonus) / HISTORY_LIMIT;
}

}  // namespace

void update_quiet_history(PlyState& ply_state, int depth) {
  if (ply_state.history == nullptr) return;
  MoveList& list = ply_state.moves;
  const ScoredMove* cut = list.cursor - 1;  // the move just handed out cut the node
  if (!has_history(cut->move)) return;
  const int us = list.position->side_to_move;
  const int32_t bonus = HISTORY_BONUS_SCALE * std::min(depth * depth, HISTORY_MAX_DEPTH_SQUARED);
  auto& score = ply_state.history->score[us];
  adjust_history(score[move_piece(cut->move)][move_to(cut->move)], bonus);
  for (const ScoredMove* p = list.begin; p < cut; ++p)
    if (has_history(p->move)) adjust_history(score[move_piece(p->move)][move_to(p->move)], -bonus);
}

void age_quiet_history(QuietHistory& history) {
  for (auto& side : history.score)
    for (auto& piece : side)
      for (int32_t& s : piece) s /= 2;
}
