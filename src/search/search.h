// The search, as the rest of the engine sees it: one call that runs a whole
// search. Its internals (node searches, ordering, time control, the root
// lines) are declared in search/search_internal.h for the search's own files
// and its tests.
//
// During the search the only call back into the front end is
// read_and_dispatch_line (frontend/session_input.h), which polls the input.
#pragma once

#include "frontend/engine.h"

// Runs a whole search on the engine's position and limits and prints its
// lines and the "bestmove" line.
void run_search(Engine& engine);
