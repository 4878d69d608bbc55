// The UCI front end: start-up, the session loop, the dispatcher, options and
// the position and go commands.
#pragma once

#include "frontend/engine.h"
#include "frontend/session_input.h"
#include "platform/words.h"

// Start state: options, limits, a 256 MB table (a test harness may ask for
// a smaller one), the evaluation caches, the reduction tables and the start
// position.
constexpr int START_TABLE_MB = 256;
void set_engine_defaults(Engine& engine, int table_mb = START_TABLE_MB);

// Brings the search threads to the Threads option's count (fewer, with an
// error line, when no more can be had). Only between searches.
void start_search_threads(Engine& engine);

// The identification and option lines followed by "uciok".
void send_id_and_options();

// One input line (zero-terminated, line feed included) to one action.
void dispatch_line(const char* line, Engine& engine);

void cmd_setoption(const char* rest, Engine& engine);
// Clear Hash: the table and the evaluation caches as a fresh process has
// them, so that the next search prints what it would print there.
void clear_hash(Engine& engine);
// Loads the tables of engine.syzygy_path and prints what it found. Only
// between searches.
void load_syzygy_path(Engine& engine);
void cmd_position(const char* rest, Engine& engine);
void cmd_go(const char* rest, Engine& engine);
// The nodes a search at this UCI_Elo may count (UCI_LimitStrength on).
int32_t strength_node_budget(int32_t elo);

// parse_move restricted to the legal moves of the position: NO_MOVE for any
// text that is not one of them.
Move parse_legal_move(const char* text, Position& pos);

// Trims the undo stack of a position that a long game has filled up.
void keep_history_bounded(Position& pos);

// The entry routine: test modes or the UCI session. Returns the exit code.
int engine_main(int argc, char** argv);
