// The commands that set up a search: "position" and "go", and the legality
// filter for move texts from outside.
#pragma once

#include "frontend/engine.h"

void cmd_position(const char* rest, Engine& engine);
// Reads the limits of the line and hands the search to the search thread.
void cmd_go(const char* rest, Engine& engine);

// parse_move restricted to the legal moves of the position: NO_MOVE for any
// text that is not one of them.
Move parse_legal_move(const char* text, Position& pos);

// Trims the undo stack of a position that a long game has filled up.
void keep_history_bounded(Position& pos);
