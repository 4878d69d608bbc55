// The main thread's two evaluation caches by name, for the evaluation's own
// sources and its tests and benches. Other subsystems go through eval.h:
// init_eval_caches, eval_prefetch, evaluate and analyse_pawns.
#pragma once

#include <span>

#include "eval/eval.h"

// Both live in one block of large-table memory (huge pages where the system
// grants them: the caches are probed at random, once a node) taken by the
// first init_eval_caches; until then, and where no such block can be had,
// they are static arrays.
inline std::span<EvalEntry, EVAL_CACHE_SIZE> eval_cache() {
  return std::span<EvalEntry, EVAL_CACHE_SIZE>(main_eval_caches.scores, EVAL_CACHE_SIZE);
}
inline std::span<PawnEntry, PAWN_CACHE_SIZE> pawn_cache() {
  return std::span<PawnEntry, PAWN_CACHE_SIZE>(main_eval_caches.pawns, PAWN_CACHE_SIZE);
}
