// The one engine record of the process.
#pragma once

#include "position/position.h"
#include "search/records.h"

constexpr int MAX_SEARCHMOVES = 14;
// The ms of a clock kept back for the reply's way to the interface, until
// the Move Overhead option says otherwise.
constexpr int32_t DEFAULT_MOVE_OVERHEAD_MS = 60;
// The range of UCI_Elo: the weakest setting, and the engine's own measured
// strength at full force rounded down to 50.
constexpr int32_t MIN_UCI_ELO = 1350;
constexpr int32_t MAX_UCI_ELO = 1900;

// The values of the last "go" line; all reset at every "go".
struct SearchLimits {
  int32_t wtime, btime, winc, binc;
  int32_t movestogo, mate, depth, nodes, movetime;
  Move searchmoves[MAX_SEARCHMOVES + 1];  // ended by 0
  int32_t ponder;                         // "go ponder": the clock does not run until "ponderhit"
  int32_t infinite;                       // "go infinite": only "stop" ends the search
};

struct Engine {
  Position position;
  SearchState search;
  SearchLimits limits;
  // Options and session state.
  int32_t stop_flag;      // 1 idle (or the running search must stop), 0 searching
  int32_t debug_mode;     // print the statistics lines after "bestmove"
  int32_t multipv;        // 1..10
  int32_t fen_export;     // option FEN_Export: the NOTATION_ code of printed castling moves
  int32_t chess960;       // option UCI_Chess960: castling printed as king takes rook
  int32_t ponder_option;  // option Ponder: declared for the interfaces, not read by the search
  int32_t hash_mb;
  int32_t move_overhead;       // option Move Overhead: ms of the clock kept back for the transit
  int32_t limit_strength;      // option UCI_LimitStrength: play at about uci_elo
  int32_t uci_elo;             // option UCI_Elo
  int32_t clear_hash_pending;  // Clear Hash pressed during a search: cleared once it ends
};

// The castling notation of every move the engine prints: king takes rook in
// Chess960 mode, else the FEN_Export choice.
inline int output_notation(const Engine& engine) {
  return engine.chess960 ? NOTATION_SHREDDER : engine.fen_export;
}
