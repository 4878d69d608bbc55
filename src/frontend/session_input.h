// The one way back from the search into the front end.
//
// A running search polls its input (the clock and "stop", "ponderhit",
// "isready", "setoption" ... arriving meanwhile) through its reporter's
// read_input (search/search.h), which the front end serves with
// read_and_dispatch_line. Nothing else of the front end is reached from the
// search, and the rules that make the re-entry safe live on this side of
// the seam:
//  - While a search runs (engine.stop_flag == 0) the dispatcher refuses every
//    command that would change the position or start another search
//    ("position", "go", "set", "unset"), so the search's position and move
//    stack stay as the search left them.
//  - Each call reads into a line buffer of its own, so the nested call made
//    during a "go" never overwrites the "go" line that started the search.
#pragma once

#include "frontend/engine.h"

// Reads the next input line and dispatches it. A "position" line is read
// whole however long it is; other lines arrive in pieces of at most 2047
// characters. Returns 0 at the end of input, when nothing was read; a search
// waiting for "stop" (infinite or ponder) is then released.
int read_and_dispatch_line(Engine& engine);
