// The search's internals: the node searches, quiescence, move ordering,
// time control and the root lines. For the search's own files and its
// tests; the rest of the engine uses search/search.h.
#pragma once

#include "search/search.h"

int32_t search_pv(int32_t alpha, int32_t beta, int ply, int depth, SearchSession& session);
int32_t search_scout(int32_t beta, int ply, int depth, SearchSession& session);
// static_score: the evaluation the caller already has, or NO_STATIC_SCORE.
constexpr int32_t NO_STATIC_SCORE = INT32_MIN;
int32_t quiesce(int32_t alpha, int32_t beta, int ply, int32_t static_score, SearchSession& session);

// Move ordering.
Move pick_next_move(MoveList& list);
void score_moves(PlyState& ply_state);
void score_quiescence_moves(PlyState& ply_state);
void store_killer(Move m, bool is_mate, PlyState& ply_state);

// Time control and input polling; true when the search is stopped.
bool poll_search(SearchSession& session);
// The ms allowed for a search of the side to move `side` under `limits`;
// UNLIMITED_TIME when only depth, nodes, mate or "infinite" end it.
// `move_overhead` ms of a clock are kept back for the reply's transit.
constexpr int32_t UNLIMITED_TIME = INT32_MAX;
int32_t compute_time_budget(const SearchLimits& limits, int side, int32_t move_overhead);
// The figures of the progress line at this point of the search.
SearchProgress search_progress(const SearchSession& session);

// Root bookkeeping.
void record_root_line(int depth, int32_t score, SearchSession& session);
// How many root lines are shown: MultiPV, never more than the root moves.
int root_line_count(const SearchSession& session);
