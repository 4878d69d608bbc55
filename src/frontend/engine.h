// The one engine record of the process.
#pragma once

#include "search/session.h"

// The search's part (position, limits, search state, the settings the search
// reads) and the options and session state only the front end reads.
struct Engine : SearchSession {
  int32_t debug_mode;     // print the statistics lines after "bestmove"
  int32_t fen_export;     // option FEN_Export: the NOTATION_ code of printed castling moves
  int32_t chess960;       // option UCI_Chess960: castling printed as king takes rook
  int32_t ponder_option;  // option Ponder: declared for the interfaces, not read by the search
  int32_t hash_mb;
};

// The castling notation of every move the engine prints: king takes rook in
// Chess960 mode, else the FEN_Export choice.
inline int output_notation(const Engine& engine) {
  return engine.chess960 ? NOTATION_SHREDDER : engine.fen_export;
}
