// The root's bookkeeping (search/root.cpp): the root lines as iterations
// complete them, how many are shown, and a helper's whole search from the
// root it was given.
#pragma once

#include "search/session.h"

// The root pv row, searched to `depth` with `score`, takes the place of the
// weakest root line (the shallowest, then the lowest); the lines stay
// deepest first, then best first.
void record_root_line(int depth, int32_t score, SearchSession& session);
// How many root lines are shown: MultiPV, never more than the root moves.
int root_line_count(const SearchSession& session);
// A helper's whole search, from the root copied into its record, ordering
// by its own quiet-move history.
void run_helper_search(SearchSession& session, QuietHistory& history);
