// The UCI front end: start-up, the session loop on the input thread, the
// dispatcher and the options.
#pragma once

#include "frontend/commands.h"
#include "frontend/engine.h"
#include "frontend/search_thread.h"
#include "platform/words.h"

// Start state: options, limits, a 256 MB table (a test harness may ask for
// a smaller one), the evaluation caches, the reduction tables and the start
// position.
constexpr int START_TABLE_MB = 256;
void set_engine_defaults(Engine& engine, int table_mb = START_TABLE_MB);

// The identification and option lines followed by "uciok".
void send_id_and_options();

// One input line (zero-terminated, line feed included) to one action, on the
// input thread. False after "quit": the session ends.
bool dispatch_line(const char* line, Engine& engine);

void cmd_setoption(const char* rest, Engine& engine);

// Reads the next input line and dispatches it. A "position" line is read
// whole however long it is; other lines arrive in pieces of at most 2047
// characters. False at the end of input, when nothing was read, and after
// "quit".
bool read_and_dispatch_line(Engine& engine);

// The entry routine: test modes or the UCI session. Returns the exit code.
int engine_main(int argc, char** argv);
