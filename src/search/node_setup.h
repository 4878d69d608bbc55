// Set-up shared by the node searches: where a ply's move list lives, and
// the bounds that keep a line inside the ply records and the move stack.
#pragma once

#include "eval/eval.h"
#include "search/search_internal.h"
#include "search/tt.h"

// A position has at most 218 legal moves; a node starts only with room for
// a full list and some to spare.
constexpr int MIN_STACK_ROOM = 256;

// The last ply record (63) may be entered but has no child record: a node
// there, or one without room for its list, scores statically.
inline bool no_room_for_node(const Engine& engine, int ply) {
  const SearchState& search = engine.search;
  return ply >= MAX_PLY - 1 ||
         search.move_stack + MOVE_STACK_SIZE - search.ply_states[ply - 1].moves.end <
             MIN_STACK_ROOM;
}

// The list of a ply begins where its parent's list ends (the root list for
// ply 1); a re-entry of the same ply reuses the same place.
inline MoveList& set_up_ply_list(Engine& engine, int ply) {
  SearchState& search = engine.search;
  PlyState& ps = search.ply_states[ply];
  init_move_list(ps.moves, search.ply_states[ply - 1].moves.end, engine.position);
  ps.unscored = 0;
  return ps.moves;
}

// Ordering of a freshly generated full list, in the order score_moves and
// pick_next_move give. The first move comes before the other moves are
// scored when it is the table move (a cut by it then costs no scoring);
// pick_later_move scores them when first asked.
Move pick_first_move(PlyState& ply_state);
Move pick_later_move(PlyState& ply_state);

inline bool search_stopped(const Engine& engine) { return engine.stop_flag != 0; }

// tt_hits counts the probe answers that end a node.
inline bool probe_ends_node(int result) {
  return result == TT_EXACT || result == TT_FAIL_LOW || result == TT_FAIL_HIGH;
}

// Starts loading the table bucket and the evaluation-cache entry of the
// position just reached, so that they are close by when the child probes.
inline void prefetch_caches(uint64_t key) {
  tt_prefetch(key);
  eval_prefetch(key);
}
