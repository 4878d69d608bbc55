// The node searches below the root, for the root and the node searches
// themselves (search/node_search.cpp, search/quiesce.cpp).
#pragma once

#include "search/session.h"

int32_t search_pv(int32_t alpha, int32_t beta, int ply, int depth, SearchSession& session);
int32_t search_scout(int32_t beta, int ply, int depth, SearchSession& session);
// static_score: the evaluation the caller already has, or NO_STATIC_SCORE.
constexpr int32_t NO_STATIC_SCORE = INT32_MIN;
int32_t quiesce(int32_t alpha, int32_t beta, int ply, int32_t static_score, SearchSession& session);
