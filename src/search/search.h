// The search, as the rest of the engine sees it: one call that runs a whole
// search, and the reporter through which it tells what it finds. Its
// internals are declared, for the search's own files and its tests, one
// header a piece: search/node_search.h, search/ordering.h,
// search/time_control.h, search/helpers.h and search/root.h.
#pragma once

#include "search/session.h"

// The figures of a progress line, sent while an iteration runs.
struct SearchProgress {
  int depth;        // the iteration running
  int32_t elapsed;  // ms since the start (or since "ponderhit")
  uint32_t nodes;
  double nps;       // over the whole search, pondering included
  double hashfull;  // per mille of the table's entries in use
};

// What the search reports, as it happens. The search formats nothing: the
// front end fills in these callbacks and writes the lines. `session` is the
// record the search runs on, the one whose reporter this is. The callbacks
// run on the search's own thread.
struct SearchReporter {
  // Before each root move is searched; `number` counts from 1.
  void (*current_move)(SearchSession& session, Move m, int number);
  // After a complete iteration: the root lines to show, best first, with the
  // nodes and ms of the search so far.
  void (*root_lines)(SearchSession& session, const RootLine* lines, int count, uint32_t nodes,
                     int32_t elapsed);
  void (*progress)(SearchSession& session, const SearchProgress& progress);
  // The answer; `ponder` is 0 when no reply is known. Never called with a
  // best move of 0 from a root that has moves.
  void (*best_move)(SearchSession& session, Move best, Move ponder);
  // The answer of a root without a legal move (mate or stalemate).
  void (*no_legal_move)(SearchSession& session);
  // The counters of the search, after the answer.
  void (*statistics)(SearchSession& session, const SearchStats& stats);
};

// Runs a whole search on the session's position and limits, reporting
// through session.reporter, and ends with its answer (none after
// SIGNAL_QUIT). It sees the front end's events in session.signals.
void run_search(SearchSession& session);
