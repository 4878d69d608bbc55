// The position command and the legality filter for move texts from outside.
#include "frontend/commands.h"
#include "movegen/movegen.h"
#include "platform/words.h"

namespace {

// The undo stack holds 1024 records; a game longer than this keeps only the
// newest records, which repetition detection (never more than the
// half-move clock, at most 100 plies, back) can still need.
constexpr int HISTORY_TRIM_AT = 512;
constexpr int HISTORY_KEEP = 128;

}  // namespace

Move parse_legal_move(const char* text, Position& pos) {
  const Move m = parse_move(text, pos);
  if (m == NO_MOVE) return NO_MOVE;
  static ScoredMove moves[256];
  MoveList list;
  init_move_list(list, moves, pos);
  generate_moves(list);
  for (const ScoredMove* e = list.begin; e != list.end; ++e)
    if (e->move == m) return m;
  return NO_MOVE;
}

void keep_history_bounded(Position& pos) {
  if (pos.history_count >= HISTORY_TRIM_AT) trim_history(pos, HISTORY_KEEP);
}

void cmd_position(const char* rest, Engine& engine) {
  // The position is read into a scratch record and taken over only when it
  // was read whole and passed the safety checks.
  static Position scratch;
  char word[WORD_SIZE];
  const char* p = next_word(rest, word, WORD_SIZE);
  if (!*word) return;
  if (word_matches(word, "startpos")) {
    set_start_position(scratch);
  } else if (word_matches(word, "fen")) {
    while (*p && is_separator(*p)) ++p;
    if (!*p) return;
    int consumed = 0;
    if (!read_fen(scratch, p, &consumed) || !validate_position(scratch)) return;
    p += consumed;
  } else {
    return;
  }
  Position& pos = engine.position;
  pos = scratch;

  p = next_word(p, word, WORD_SIZE);
  if (!word_matches(word, "moves")) return;
  for (;;) {
    p = next_word(p, word, WORD_SIZE);
    if (!*word) return;
    const Move m = parse_legal_move(word, pos);
    if (m == NO_MOVE) return;
    make_move(pos, m);
    keep_history_bounded(pos);
  }
}
