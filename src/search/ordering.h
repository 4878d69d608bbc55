// Move ordering (search/ordering.cpp): the scores of a fresh list, the picks
// that hand its moves out best first, the killer slots and a helper's
// quiet-move history.
#pragma once

#include "search/records.h"

Move pick_next_move(MoveList& list);
void score_moves(PlyState& ply_state);
void score_quiescence_moves(PlyState& ply_state);
void store_killer(Move m, bool is_mate, PlyState& ply_state);
// A helper's history after a cut at this ply, made by the move the picker
// handed out last: that move gains, if quiet, and the quiet moves before it
// lose. Nothing where ply_state.history is not set.
void update_quiet_history(PlyState& ply_state, int depth);
// Halves every score: a helper's new search starts with what the last one
// learnt, weighted down.
void age_quiet_history(QuietHistory& history);

// Ordering of a freshly generated full list, in the order score_moves and
// pick_next_move give. The first move comes before the other moves are
// scored when it is the table move (a cut by it then costs no scoring);
// pick_later_move scores them when first asked.
Move pick_first_move(PlyState& ply_state);
Move pick_later_move(PlyState& ply_state);
// The move pick_later_move will hand out next, where that is known cheaply,
// else 0: past the selecting picks it is the next entry (0 when that entry
// has no score); during them the selecting scan is done now and its result
// kept for that pick (wasted only when the node cuts first). Nothing is
// known while the table move's siblings wait for their scores.
Move peek_next_move(PlyState& ply_state);
