// The UCI front end: start-up, the session loop, the dispatcher, options and
// the position and go commands.
#pragma once

#include "frontend/engine.h"

// Start state: options, limits, a 256 MB table (a test harness may ask for
// a smaller one), the evaluation caches, the reduction tables and the start
// position.
void set_engine_defaults(Engine& engine, int table_mb = 256);

// The identification and option lines followed by "uciok".
void send_id_and_options();

// One input line (zero-terminated, line feed included) to one action.
void dispatch_line(const char* line, Engine& engine);

void cmd_setoption(const char* rest, Engine& engine);
void cmd_position(const char* rest, Engine& engine);
void cmd_go(const char* rest, Engine& engine);

// parse_move restricted to the legal moves of the position: NO_MOVE for any
// text that is not one of them.
Move parse_legal_move(const char* text, Position& pos);

// Trims the undo stack of a position that a long game has filled up.
void keep_history_bounded(Position& pos);

// Reads the next input line and dispatches it. A "position" line is read
// whole however long it is; other lines arrive in pieces of at most 2047
// characters. Returns 0 at the end of input, when nothing was read.
int read_and_dispatch_line(Engine& engine);

// The entry routine: test modes or the UCI session. Returns the exit code.
int engine_main(int argc, char** argv);

// Word helpers shared by the command parsers: a separator is a byte that,
// read as a signed 8-bit number, is at most 32.
inline bool is_separator(char c) { return static_cast<signed char>(c) <= 32; }
// Skips separators, copies the next word (truncated to size - 1) into word
// and returns the position after it; word is empty at the end of the line.
const char* next_word(const char* p, char* word, int size);
// Prefix match over the keyword's length, case-sensitive.
bool word_matches(const char* word, const char* keyword);
// Signed decimal: leading white space, an optional sign, digits up to the first
// other character; 0 without digits. Saturates at the int32 range.
int32_t read_number(const char* text);
