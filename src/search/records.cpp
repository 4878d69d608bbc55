#include "search/records.h"

#include <cmath>

int32_t scout_reductions[64][64];
int32_t pv_reductions[64][64];

void init_reduction_tables() {
  // Row and column 0 are never read; ln(1) = 0 makes row and column 1 zero.
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) {
      scout_reductions[i][j] = 0;
      pv_reductions[i][j] = 0;
      if (i == 0 || j == 0) continue;
      const double x = std::log(double(j)) * std::log(double(i));
      const double scout = x / 1.5;
      const double pv = x / 3.0;
      scout_reductions[i][j] = scout >= 1.0 ? int32_t(std::floor(scout)) : 0;
      pv_reductions[i][j] = pv >= 1.0 ? int32_t(std::floor(pv)) : 0;
    }
  }
}

void update_pv(SearchState& search, int ply, Move m) {
  Move* row = search.ply_states[ply].pv;
  row[ply] = m;
  // The last ply has no deeper row to copy from.
  if (ply + 1 >= MAX_PLY) return;
  const Move* child = search.ply_states[ply + 1].pv;
  for (int k = ply + 1; k < MAX_PLY; ++k) {
    row[k] = child[k];
    if (child[k] == 0) break;
  }
}
