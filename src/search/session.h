// The search-facing part of the engine record: the position a search
// starts from, its limits, its working state and the few settings it reads.
// The front end's engine record (frontend/engine.h) extends it with the
// options and session state that only the front end reads.
#pragma once

#include "eval/eval.h"
#include "position/position.h"
#include "search/records.h"

constexpr int MAX_SEARCHMOVES = 14;
// The ms of a clock kept back for the reply's way to the interface, until
// the Move Overhead option says otherwise.
constexpr int32_t DEFAULT_MOVE_OVERHEAD_MS = 60;

// The values of the last "go" line; all reset at every "go".
struct SearchLimits {
  int32_t wtime, btime, winc, binc;
  int32_t movestogo, mate, depth, nodes, movetime;
  Move searchmoves[MAX_SEARCHMOVES + 1];  // ended by 0
  int32_t ponder;                         // "go ponder": the clock does not run until "ponderhit"
  int32_t infinite;                       // "go infinite": only "stop" ends the search
};

struct SearchReporter;

struct SearchSession {
  Position position;
  SearchState search;
  SearchLimits limits;
  int32_t stop_flag;      // 1 idle (or the running search must stop), 0 searching
  int32_t multipv;        // 1..10
  int32_t move_overhead;  // option Move Overhead: ms of a clock kept back for the reply's transit
  // Where the search reports and how it reads its input (search/search.h);
  // null for a search that reports nothing and reads no input.
  const SearchReporter* reporter;
  EvalCaches caches;  // this thread's evaluation caches
  // 0 for the engine's own search (the main thread), 1.. for the helper
  // threads of a parallel search, which report nothing and read no input.
  int32_t helper_number;
  // A helper's last complete iteration (iteration 0 before the first): the
  // line the main thread may take as its answer when it is the deeper one.
  RootLine completed_line;
  // A helper's quiet-move history, kept from search to search; null for the
  // main thread.
  QuietHistory* history = nullptr;
};
