// A thread's two evaluation caches by name, for the evaluation's own
// sources and its tests and benches. Other subsystems go through eval.h:
// allocate_eval_caches, eval_prefetch, evaluate and analyse_pawns.
#pragma once

#include <span>

#include "eval/eval.h"

inline std::span<EvalEntry, EVAL_CACHE_SIZE> eval_cache(const EvalCaches& caches) {
  return std::span<EvalEntry, EVAL_CACHE_SIZE>(caches.scores, EVAL_CACHE_SIZE);
}
inline std::span<PawnEntry, PAWN_CACHE_SIZE> pawn_cache(const EvalCaches& caches) {
  return std::span<PawnEntry, PAWN_CACHE_SIZE>(caches.pawns, PAWN_CACHE_SIZE);
}
