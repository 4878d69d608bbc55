// The win/draw/loss chances that UCI_ShowWDL prints beside a score.
#pragma once

#include <cstdint>

#include "position/position.h"
#include "search/tablebase.h"

struct WdlTriple {
  int32_t win, draw, loss;  // per mille, summing to 1000
};

// The model's parameters, one pair for each evaluation: the scores of the
// design's evaluation and the network's mean different odds.
struct WdlModel {
  double a[3];  // the score of even odds of a win, by material
  double b[3];  // the spread, by material
};
extern const WdlModel DESIGN_WDL_MODEL;
extern const WdlModel NETWORK_WDL_MODEL;

// The chances of the side to move in `pos` given a score from its view: a
// mate is certain, a score in a tablebase position exact (the root's table
// outcome), any other score the fitted model's guess at the position's
// material, with the network's parameters when `network` made the score.
WdlTriple score_wdl(int32_t score, const Position& pos, const TablebaseRoot& root, bool network);

// The model alone: a score in centipawns, the material on the board
// (pawns 1, minor pieces 3, rooks 5, queens 9, both sides: 78 at the start).
WdlTriple model_wdl(int32_t score, int material, const WdlModel& model = DESIGN_WDL_MODEL);
