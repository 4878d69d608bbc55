// Static evaluation and pawn-structure analysis with their caches.
#pragma once

#include "eval/search_stats.h"
#include "position/position.h"

constexpr int32_t EVAL_EMPTY = -32768;
constexpr int32_t LAZY_MARGIN = 315;
constexpr Bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAull;

struct EvalEntry {
  uint64_t key;
  int32_t score;  // white's view; EVAL_EMPTY for none
};

// Pawn-structure masks of one pawn configuration. The three file fields are
// whole files; the four pawn fields are subsets of that colour's pawns.
struct PawnEntry {
  uint64_t key;
  Bitboard open_files;
  Bitboard white_half_open;  // files with a black pawn and no white pawn
  Bitboard black_half_open;  // files with a white pawn and no black pawn
  Bitboard white_passed;
  Bitboard black_passed;
  Bitboard white_weak;
  Bitboard black_weak;
};

// Fills both caches with their start contents.
void init_eval_caches();

// Starts loading the evaluation-cache entry of the position with hash key
// `key`, so that it is close by when that position is evaluated.
void eval_prefetch(uint64_t key);

// Score for the side to move. alpha and beta serve the material-only early
// exit only.
int32_t evaluate(const Position& pos, int32_t alpha, int32_t beta, SearchStats& stats);

// The evaluation term by term, white's view, as the term functions compute
// it: one row per term (a single bare_king row where a bare king decides),
// their sum, the sum from the side to move's view, and what evaluate returns
// with no window to exit early on.
constexpr int MAX_TRACE_ROWS = 16;
struct EvalTraceRow {
  const char* term;
  int32_t value;
};
struct EvalTrace {
  EvalTraceRow rows[MAX_TRACE_ROWS];
  int count;
  int32_t white_total;
  int32_t side_to_move_total;
  int32_t evaluation;
};
void trace_evaluation(const Position& pos, EvalTrace& trace);

// The pawn entry of the position, recomputed unless cached; valid until the
// next call.
const PawnEntry& analyse_pawns(const Position& pos, SearchStats& stats);
// The same entry computed afresh into `entry`, the cache left alone.
void compute_pawn_entry(const Position& pos, PawnEntry& entry);
