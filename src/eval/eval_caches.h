// The two evaluation caches themselves, for the evaluation's own sources and
// its tests and benches. Other subsystems go through eval.h: init_eval_caches,
// eval_prefetch, evaluate and analyse_pawns.
#pragma once

#include "eval/eval.h"

constexpr int EVAL_CACHE_SIZE = 1 << 18;
constexpr int PAWN_CACHE_SIZE = 1 << 16;
extern EvalEntry eval_cache[EVAL_CACHE_SIZE];
extern PawnEntry pawn_cache[PAWN_CACHE_SIZE];
