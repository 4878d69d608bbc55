// Records the whole search shares: score conventions, per-ply state, root
// lines, the search state block of a search session and the late-move reduction
// tables. Its counters (SearchStats) are declared beside the evaluation.
#pragma once

#include <algorithm>

#include "eval/search_stats.h"
#include "movegen/movegen.h"

// Scores are from the side to move's view. Giving mate at ply p scores
// MATE_SCORE - p, being mated at ply p scores p - MATE_SCORE.
constexpr int32_t MATE_SCORE = 32767;
constexpr int32_t MATE_THRESHOLD = 32703;  // |score| >= this is a mate score

// The one test of a mate score, for the side to move (winning) or against it
// (losing). MATE_THRESHOLD itself would be a mate at ply 64, which no score
// is (the last ply record, 63, scores statically), so every mate score lies
// strictly beyond it and ">" would answer the same.
inline bool is_winning_mate(int32_t score) { return score >= MATE_THRESHOLD; }
inline bool is_losing_mate(int32_t score) { return score <= -MATE_THRESHOLD; }
inline bool is_mate_score(int32_t score) { return is_winning_mate(score) || is_losing_mate(score); }
// The plies from the root to the mate of a mate score, and the moves of
// "score mate": positive when the side to move mates, negative when it is
// mated.
inline int mate_plies(int32_t score) { return score > 0 ? MATE_SCORE - score : MATE_SCORE + score; }
inline int mate_moves(int32_t score) {
  const int plies = mate_plies(score);
  return score > 0 ? (plies + 1) / 2 : -(plies / 2);
}

constexpr int MAX_PLY = 64;    // ply_states and pv rows cover plies 0..63
constexpr int MAX_DEPTH = 62;  // the last iteration
constexpr int MOVE_STACK_SIZE = 4096;
constexpr int MAX_ROOT_LINES = 10;  // one per MultiPV line: the option's maximum

// A helper thread's memory of the quiet moves that cut nodes, by side,
// moving piece and destination: a move that cuts gains, the quiet moves
// tried before it lose, each by up to HISTORY_LIMIT. Helpers order their
// quiet moves by it; the main thread keeps the killers and piece-square
// order alone, so a single-threaded search never reads it.
constexpr int32_t HISTORY_LIMIT = 16384;
struct QuietHistory {
  int32_t score[2][7][64];  // [side][piece][to]
};

struct PlyState {
  int32_t null_made;  // 1 while a null move made at this ply is searched
  int32_t reducible;  // the move searched at this ply gives no check and is not an exempt capture
  int32_t unscored;   // 1 while the moves after the table move still wait for their scores
  Move pv[MAX_PLY];   // pv[p] of ply p: best move at p, then its continuation, ended by 0
  ScoredMove* next_best;  // when set, the entry the next selecting pick hands out
  Move killers[2];
  Move mate_killers[2];
  MoveList moves;
  QuietHistory* history;  // the helper's history; null in the main thread
};

struct RootLine {
  int32_t score;
  int32_t iteration;  // depth of the iteration that produced the line
  Move pv[MAX_PLY];   // ended by its first 0 entry
};

// The search state inside the engine. Everything from time_budget through
// stats is zeroed at the start of every search.
struct SearchState {
  int32_t time_budget;  // ms allowed for this search
  int32_t start_time;   // tick count at the start, or at "ponderhit"
  int32_t ponder_time;  // elapsed at "ponderhit"
  int32_t elapsed;      // tick count - start_time, as last measured
  int32_t iteration_depth;
  int32_t root_material[2];
  ScoredMove move_stack[MOVE_STACK_SIZE];
  PlyState ply_states[MAX_PLY];
  SearchStats stats;
  RootLine root_lines[MAX_ROOT_LINES];
};

// [min(depth, 63)][min(moves, 63)]; rows and columns 0 and 1 are 0.
extern int32_t scout_reductions[64][64];
extern int32_t pv_reductions[64][64];
void init_reduction_tables();
// The reduction one of the tables gives the n-th move at this depth; never
// the whole depth, so that the reduced search still has a ply.
inline int late_move_reduction(const int32_t (&table)[64][64], int depth, int n) {
  return std::min(depth - 1, table[std::min(depth, 63)][std::min(n, 63)]);
}

// pv row of ply p becomes m followed by the row of ply p + 1, copied up to
// and including its first 0 entry.
void update_pv(SearchState& search, int ply, Move m);
