// The lines a search sends to the interface: "currmove", the root lines,
// the progress line, "bestmove" and the statistics block. The search reports
// through the front end's SearchReporter; these functions write its lines.
#pragma once

#include "frontend/engine.h"
#include "search/search.h"

// The reporter the front end installs in its engine record: every callback
// writes its UCI lines.
extern const SearchReporter uci_reporter;

void print_current_move(Engine& engine, Move m, int number);
// The root lines lines[0 .. count-1] with the search's nodes and ms.
void print_root_lines(Engine& engine, const RootLine* lines, int count, uint32_t nodes,
                      int32_t elapsed);
void print_progress(const Engine& engine, const SearchProgress& progress);
// "bestmove", with " ponder" when a reply is known; an error line and
// "bestmove 0000" for a best move of 0.
void print_best_move(Engine& engine, Move best, Move ponder);
void print_statistics(const SearchStats& stats);
