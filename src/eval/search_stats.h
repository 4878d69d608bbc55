// The counters of one search.
//
// The record belongs to the search, but the evaluation counts its own calls
// and cache hits into it, and the evaluation may not include the search's
// headers. So the record lives with the evaluation, which the search may
// include, as plain counters that include nothing; search/records.h takes it
// in for the search state.
#pragma once

#include <cstdint>

// Counters of one search; unsigned, wrapping at 2^32.
struct SearchStats {
  uint32_t node_count;
  uint32_t quiescence_nodes;
  uint32_t cutoffs;
  uint32_t cutoff_move_sum;
  uint32_t tt_hits;
  uint32_t tt_moves;
  uint32_t iid_calls;
  uint32_t null_tries;
  uint32_t null_cutoffs;
  uint32_t null_mates;  // null-move searches that came back with a mate score for the opponent
  uint32_t futility_drops;
  uint32_t razoring_drops;
  uint32_t lmr_moves;
  uint32_t eval_calls;
  uint32_t eval_cache_hits;
  uint32_t pawn_eval_calls;
  uint32_t pawn_cache_hits;
};
