// The win/draw/loss model, fitted by scripts/wdl_fit.py to Zentrik's own
// self-play games (scripts/wdl_selfplay.py; the data, the fit and how well
// it predicts held-out games are in docs/tablebases.md).
#include "frontend/wdl_model.h"

#include <algorithm>
#include <cmath>

#include "search/records.h"
#include "search/tablebase.h"

namespace {

int material_of(const Position& pos) {
  constexpr int weight[7] = {0, 1, 3, 3, 5, 9, 0};
  int m = 0;
  for (int kind = PAWN; kind <= QUEEN; ++kind)
    m += weight[kind] * pop_count(pos.pieces[WHITE][kind] | pos.pieces[BLACK][kind]);
  return m;
}

}  // namespace

// win = 1 / (1 + exp(-(s - a) / b)), loss the same for -s, draw the rest;
// a = a0 + a1 x + a2 x^2, b = b0 + b1 x + b2 x^2 with x = material / 78.
// Fitted on 3185 games of 4000 (6000 nodes a move), the rest held out.
constexpr WdlModel DESIGN_WDL_MODEL = {{342.540, 76.833, -141.216}, {178.965, 73.286, 65.896}};
// The built-in network's scores (zentrik-8419c29ebb63.nnue), fitted on 1605
// games of 2000 (4000 nodes a move, scripts/wdl_selfplay.py --option "Use
// NNUE=true"), the rest held out.
constexpr WdlModel NETWORK_WDL_MODEL = {{495.824, 343.768, -173.666}, {259.753, 142.761, 131.831}};

WdlTriple model_wdl(int32_t score, int material, const WdlModel& model) {
  const double x = std::clamp(material, 0, 78) / 78.0;
  const double a = model.a[0] + model.a[1] * x + model.a[2] * x * x;
  const double b = std::max(1.0, model.b[0] + model.b[1] * x + model.b[2] * x * x);
  const double s = std::clamp(double(score), -4000.0, 4000.0);
  const int32_t win = int32_t(std::lround(1000.0 / (1.0 + std::exp(-(s - a) / b))));
  const int32_t loss = int32_t(std::lround(1000.0 / (1.0 + std::exp(-(-s - a) / b))));
  const int32_t draw = std::max(0, 1000 - win - loss);
  return {win, draw, 1000 - win - draw};
}

WdlTriple score_wdl(int32_t score, const Position& pos, const TablebaseRoot& root, bool network) {
  if (is_winning_mate(score)) return {1000, 0, 0};
  if (is_losing_mate(score)) return {0, 0, 1000};
  // A cursed win or a blessed loss is a draw where the fifty-move rule
  // counts; without it the ranking already made it a win or a loss.
  if (root.ranked) {
    if (root.outcome == TB_OUTCOME_WIN) return {1000, 0, 0};
    if (root.outcome == TB_OUTCOME_LOSS) return {0, 0, 1000};
    return {0, 1000, 0};
  }
  return model_wdl(score, material_of(pos), network ? NETWORK_WDL_MODEL : DESIGN_WDL_MODEL);
}
