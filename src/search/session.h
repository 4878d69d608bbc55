// The search-facing part of the engine record: the position a search
// starts from, its limits, its working state and the few settings it reads.
// The front end's engine record (frontend/engine.h) extends it with the
// options and session state that only the front end reads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "eval/eval.h"
#include "position/position.h"
#include "search/records.h"

constexpr int MAX_SEARCHMOVES = 14;
// The ms of a clock kept back for the reply's way to the interface, until
// the Move Overhead option says otherwise.
constexpr int32_t DEFAULT_MOVE_OVERHEAD_MS = 60;
// The share, in percent, of a clock's planned time a search takes, until the
// Slow Mover option says otherwise: 100 is the plan as it stands.
constexpr int32_t DEFAULT_SLOW_MOVER = 100;

// The values of the last "go" line; all reset at every "go".
struct SearchLimits {
  int32_t wtime, btime, winc, binc;
  int32_t movestogo, mate, depth, nodes, movetime;
  Move searchmoves[MAX_SEARCHMOVES + 1];  // ended by 0
  int32_t ponder;                         // "go ponder": the clock does not run until "ponderhit"
  int32_t infinite;                       // "go infinite": only "stop" ends the search
};

// "go ponder" and "go infinite" run, and answer, only once a "ponderhit" or
// "stop" (or "quit", or the end of input) releases them: no clock ends them.
inline bool awaits_signal(const SearchLimits& limits) { return limits.ponder || limits.infinite; }

struct SearchReporter;
struct TranspositionTable;
struct HelperPool;
struct TablebaseState;

// A thread's part in a search, chosen once as the search starts
// (search/root.cpp). The main thread's is the zero record: it alone sees the
// front end's events, keeps the clock, ranks the root, reports and answers,
// and it searches as a single thread does. A helper follows the pool's stop
// and node count instead, orders its quiet moves by its own history, skips
// its pattern of iterations and, every other helper, reduces late quiet
// moves more.
struct SkipPattern {
  int32_t span, phase;  // iteration d is skipped when (d + phase) / span is odd; span 0: none
};
struct ThreadRole {
  bool helper;
  QuietHistory* history;    // the quiet-move history to order by, or null
  SkipPattern skips;        // iterations not searched
  int32_t extra_reduction;  // plies added to a late quiet move's reduction at scout nodes
};

// What the front end tells a running search from its own thread. The search
// reads the events where it polls its clock (a fraction of a ms apart) and,
// once its iterations are done, waits here for "stop" or "ponderhit" when it
// may not answer before them. Events are only added during a search; the
// front end clears them before the next one starts.
constexpr uint32_t SIGNAL_STOP = 1;        // "stop": end now and answer
constexpr uint32_t SIGNAL_HALT = 2;        // "ucinewgame": end the iterations, still await "stop"
constexpr uint32_t SIGNAL_PONDERHIT = 4;   // "ponderhit": the clock runs from ponderhit_tick
constexpr uint32_t SIGNAL_QUIT = 8;        // "quit": end at once, without an answer
constexpr uint32_t SIGNAL_INPUT_END = 16;  // the end of input: nobody can send "stop" any more
struct SearchSignals {
  std::atomic<uint32_t> events{0};
  std::atomic<uint32_t> ponderhit_tick{0};  // precise_tick_count() when "ponderhit" came
  std::mutex mutex;                         // around the wait for an event
  std::condition_variable arrived;
};

// Adds an event (from the front end's thread) and wakes a waiting search.
void send_signal(SearchSignals& signals, uint32_t event);

struct SearchSession {
  Position position;
  SearchState search;
  SearchLimits limits;
  int32_t stop_flag;  // 1: the search must stop (set by the search's own thread only)
  // Options the front end may set while a search runs, read as they stand.
  std::atomic<int32_t> multipv;  // 1..10
  std::atomic<int32_t>
      move_overhead;  // option Move Overhead: ms of a clock kept back for the reply's transit
  std::atomic<int32_t> slow_mover;  // option Slow Mover: percent of a clock's planned time
  // Where the search reports (search/search.h); null for a search that
  // reports nothing.
  const SearchReporter* reporter;
  // The front end's events for the main thread's search; a helper's are
  // never sent. The events the search has acted on so far.
  SearchSignals signals;
  uint32_t signals_seen;
  EvalCaches caches;  // this thread's evaluation caches
  // The table every thread of the search shares, the engine's helper pool
  // (null for a session without one) and its endgame tables; all owned by
  // the engine record.
  TranspositionTable* tt;
  HelperPool* pool;
  TablebaseState* tb;
  ThreadRole role;
  // 0 for the engine's own search (the main thread), 1.. for the helper
  // threads of a parallel search: the helper's place in the pool.
  int32_t helper_number;
  // A helper's last complete iteration (iteration 0 before the first): the
  // line the main thread may take as its answer when it is the deeper one.
  RootLine completed_line;
};
