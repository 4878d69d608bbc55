// Static exchange evaluation.
#pragma once

#include "position/position.h"

// Material balance, in piece_value units, of the capture sequence that the
// move starts on its target square, for the side to move. Reads the move's
// to and from fields only.
int32_t see(Move move, const Position& pos);

// Sliders of `colour` attacking `sq` along the family of `line` (rank/file
// for 0 and 1, diagonals for 2 and 3, nothing for 4).
Bitboard xray_sliders(int colour, int sq, int line, const Position& pos);
