// The one engine record of the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "search/session.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"

constexpr int SYZYGY_PATH_SIZE = 2048;
constexpr int EVAL_FILE_SIZE = 2048;

// The range of UCI_Elo: the weakest setting, and the engine's own measured
// strength at full force rounded down to 50.
constexpr int32_t MIN_UCI_ELO = 1350;
constexpr int32_t MAX_UCI_ELO = 1900;

// The thread that runs each "go" while the input thread goes on reading
// (frontend/search_thread.cpp). `busy` and `job` under the mutex.
struct SearchRunner {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;  // a job to run, or the end
  std::condition_variable idle;  // the job is done
  bool job = false;
  bool busy = false;
  bool end = false;
  // Set by the search thread just before it writes the answer: a command
  // that needs the engine idle may then wait for the rest of the job.
  std::atomic<bool> answered{false};
  // Input thread only: a search was started and not waited for yet.
  bool started = false;
};

// What a "go" fixes for the answer of the search it starts, and the root
// lines last reported, which a limited strength picks its answer from. Set
// by the input thread before the search starts, then the search thread's
// alone until it ends.
struct AnswerChoice {
  int32_t margin;  // limited strength: the choice's margin in centipawns; -1 without
  uint64_t draw;   // limited strength: the random number the choice takes
  RootLine lines[MAX_ROOT_LINES];
  int32_t count;  // 0 before the first report of the search
  uint32_t nodes;
  int32_t elapsed;
};

// The search's part (position, limits, search state, the settings the search
// reads) and the options and session state only the front end reads. The
// input thread owns the record between searches; during one the search
// thread owns the search's part, and the options the search or its lines
// read may change under it (they are atomic).
struct Engine : SearchSession {
  std::atomic<int32_t> debug_mode;  // print the statistics lines after "bestmove"
  std::atomic<int32_t>
      fen_export;                 // option FEN_Export: the NOTATION_ code of printed castling moves
  std::atomic<int32_t> chess960;  // option UCI_Chess960: castling printed as king takes rook
  int32_t ponder_option;  // option Ponder: declared for the interfaces, not read by the search
  int32_t hash_mb;
  int32_t threads;                      // option Threads: the search threads of the next "go"
  int32_t limit_strength;               // option UCI_LimitStrength: play at about uci_elo
  int32_t uci_elo;                      // option UCI_Elo
  int32_t clear_hash_pending;           // Clear Hash pressed during a search: cleared once it ends
  std::atomic<int32_t> multipv_option;  // option MultiPV: the lines shown (multipv: searched)
  int32_t uci_seed;                     // option UCI_Seed: 0 seeds each game from the clock
  uint64_t random_state;                // the limited strength's random source (input thread)
  AnswerChoice answer_choice;
  // SyzygyProbeDepth, Syzygy50MoveRule, SyzygyProbeLimit: handed to the
  // search at every "go".
  TablebaseSettings syzygy;
  int32_t show_wdl;  // option UCI_ShowWDL: win/draw/loss chances after each score
  // SyzygyPath (or SyzygyVerify) set during a search: loaded once it ends.
  int32_t syzygy_path_pending;
  int32_t syzygy_verify;  // option SyzygyVerify: tables used once their checksums pass
  char syzygy_path[SYZYGY_PATH_SIZE];
  int32_t hash_pending;  // Hash set during a search: the table's new size once it ends
  // Use NNUE, EvalFile: the network the next "go" evaluates with (unless
  // UCI_LimitStrength keeps the design's), the file it came from, and a
  // file set during a search, loaded once it ends. `network` is the
  // built-in one (null until first needed: reading it costs a start
  // that uses only the design's evaluation some 1% of a short search) or
  // `loaded_network`, which holds the last file that passed every check
  // (taken at the first such file).
  int32_t use_nnue;
  const Network* network;
  Network* loaded_network;
  char eval_file[EVAL_FILE_SIZE];
  int32_t eval_file_pending;
  SearchRunner runner;
  // The engine's transposition table and helper threads; the search reaches
  // them through its session's `tt` and `pool`.
  TranspositionTable table;
  HelperPool helpers;
  // Its endgame tables, reached by the search through the session's `tb`.
  TablebaseState tablebases;
  // The root of the running search, for "print" while the search moves
  // through `position`.
  Position root_shown;
};

// The network the next search evaluates with: null for the design's
// evaluation, which the limited strength keeps, its calibration being the
// design's.
inline const Network* evaluation_network(const Engine& engine) {
  if (!engine.use_nnue || engine.limit_strength) return nullptr;
  return engine.network != nullptr ? engine.network : &builtin_network();
}

// The castling notation of every move the engine prints: king takes rook in
// Chess960 mode, else the FEN_Export choice.
inline int output_notation(const Engine& engine) {
  return engine.chess960 ? NOTATION_SHREDDER : engine.fen_export.load();
}
