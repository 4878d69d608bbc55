// The search thread: "go" hands the search over to it, and the input thread
// goes on reading and serving lines while it runs. Every call here is made
// from the input thread.
#pragma once

#include <mutex>

#include "frontend/engine.h"

// Lines written by the input thread and by the search thread never mix:
// each writer holds this lock from the first character of its lines to the
// last line feed.
std::mutex& output_mutex();
using OutputLock = std::lock_guard<std::mutex>;

// Runs the search on the engine's position and limits (the search idle, its
// signals cleared here), on the search thread, which starts with the first
// search. Where the system refuses that thread, the search runs here to its end.
void start_search(Engine& engine);

// True while a search runs and has not answered. Once it has answered,
// waits for the search thread to be done with it, carries out the Hash and
// Clear Hash set meanwhile, and answers false.
bool search_running(Engine& engine);

// Waits for the running search, if any, to end and carries out what waited
// for its end.
void wait_for_search(Engine& engine);

// Waits for the running search, if any, to end (a "quit" or the end of input
// sent first makes it end soon), then ends the search thread and every
// helper thread.
void end_search_threads(Engine& engine);

// Brings the helper threads to the Threads option's count (fewer, with an
// error line, when no more can be had). Only while no search runs.
void start_search_threads(Engine& engine);

// Clear Hash: the table and the evaluation caches as a fresh process has
// them, so that the next search prints what it would print there. Only
// while no search runs.
void clear_hash(Engine& engine);

// Loads the tables of engine.syzygy_path and prints what it found. Only
// while no search runs.
void load_syzygy_path(Engine& engine);

// A new table of `mb` megabytes in place of the old one, with an error line
// when it cannot be had. Only while no search runs.
void replace_table(Engine& engine, int mb);
