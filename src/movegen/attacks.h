// Attack and line queries shared by the position code, the generator, the
// exchange evaluator and the evaluation.
#pragma once

#include "position/position.h"

// The pieces of `colour` attacking `sq`, seen with the position's current
// `occupied` (callers that lifted pieces off it see the lifted board).
Bitboard attackers_to(int colour, int sq, const Position& pos);

// Squares on the line from a to b, without a and with b; empty when the two
// share no line (or a == b).
Bitboard path_squares(int a, int b);

// Squares strictly between a and b on their common line; empty when none.
Bitboard between_squares(int a, int b);
