// The win/draw/loss chances that UCI_ShowWDL prints beside a score.
#pragma once

#include <cstdint>

#include "position/position.h"
#include "search/tablebase.h"

struct WdlTriple {
  int32_t win, draw, loss;  // per mille, summing to 1000
};

// The chances of the side to move in `pos` given a score from its view: a
// mate is certain, a score in a tablebase position exact (the root's table
// outcome), any other score the fitted model's guess at the position's
// material.
WdlTriple score_wdl(int32_t score, const Position& pos, const TablebaseRoot& root);

// The model alone: a score in centipawns, the material on the board
// (pawns 1, minor pieces 3, rooks 5, queens 9, both sides: 78 at the start).
WdlTriple model_wdl(int32_t score, int material);
