// Static evaluation and pawn-structure analysis with their caches.
#pragma once

#include "eval/nnue.h"
#include "eval/search_stats.h"
#include "position/position.h"

constexpr int32_t EVAL_EMPTY = -32768;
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

// Entries of each cache, a power of two. The fuzz targets, which clear the
// caches before every input, build with ZENTRIK_SMALL_EVAL_CACHES: a clear
// then costs microseconds instead of milliseconds, and entries are replaced
// far more often.
#ifdef ZENTRIK_SMALL_EVAL_CACHES
constexpr int EVAL_CACHE_SIZE = 1 << 12;
constexpr int PAWN_CACHE_SIZE = 1 << 10;
#else
constexpr int EVAL_CACHE_SIZE = 1 << 18;
constexpr int PAWN_CACHE_SIZE = 1 << 16;
#endif

// The evaluation state of one searching thread: its score cache, its pawn
// cache and its accumulators, and the network it evaluates with. Each
// thread has its own, so that no entry is ever written by two threads; the
// engine's main thread keeps its own in the engine record as each helper
// does in its own.
struct EvalCaches {
  EvalEntry* scores;              // EVAL_CACHE_SIZE entries
  PawnEntry* pawns;               // PAWN_CACHE_SIZE entries
  AccumulatorRing* accumulators;  // the network's sums along the line searched
  const Network* network;         // null: the design's evaluation
};

// A thread's caches: one large-table block (huge pages where the system
// grants them: the caches are probed at random, once a node), filled with
// the start contents, and no network. False, and nothing taken, when the
// memory cannot be had.
bool allocate_eval_caches(EvalCaches& caches);
void free_eval_caches(EvalCaches& caches);
// Back to the start contents; the network stays.
void clear_eval_caches(const EvalCaches& caches);

// Starts loading the score-cache entry of the position with hash key `key`
// and the pawn-cache entry of its pawn key, so that they are close by when
// that position is evaluated.
inline void eval_prefetch(uint64_t key, uint64_t pawn_key, const EvalCaches& caches) {
  __builtin_prefetch(&caches.scores[key & (EVAL_CACHE_SIZE - 1)]);
  __builtin_prefetch(&caches.pawns[pawn_key & (PAWN_CACHE_SIZE - 1)]);
}

// Score for the side to move. alpha and beta serve the material-only early
// exit only. With a network in `caches`, positions without a bare king are
// the network's (clipped to NNUE_SCORE_LIMIT, never exiting early; cached
// apart from the design's scores and other networks'); a bare king keeps the
// design's rules either way.
int32_t evaluate(const Position& pos, int32_t alpha, int32_t beta, SearchStats& stats,
                 const EvalCaches& caches);

// The evaluation term by term, white's view, as the term functions compute
// it: one row per term (a single bare_king row where a bare king decides),
// their sum, the sum from the side to move's view, and what evaluate returns
// with no window to exit early on, through `caches` (with its network, if
// any); with a network, also the network's own score for the side to move.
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
  int32_t network_score;  // unclipped; only with a network
};
void trace_evaluation(const Position& pos, const EvalCaches& caches, EvalTrace& trace);

// The pawn entry of the position, recomputed unless cached; valid until the
// next call.
const PawnEntry& analyse_pawns(const Position& pos, SearchStats& stats, const EvalCaches& caches);
// The same entry computed afresh into `entry`, the caches left alone.
void compute_pawn_entry(const Position& pos, PawnEntry& entry);
