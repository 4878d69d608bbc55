#include "position/attacks.h"

#include "position/tables.h"

namespace {

// Walks from each square in the eight directions, each square reached
// receiving the squares walked so far.
constexpr std::array<std::array<Bitboard, 64>, 64> build_line_paths() {
  constexpr int file_step[8] = {1, -1, 0, 0, 1, -1, 1, -1};
  constexpr int rank_step[8] = {0, 0, 1, -1, 1, -1, -1, 1};
  std::array<std::array<Bitboard, 64>, 64> paths{};
  for (int a = 0; a < 64; ++a) {
    for (int dir = 0; dir < 8; ++dir) {
      Bitboard walked = 0;
      int f = file_of(a) + file_step[dir], r = rank_of(a) + rank_step[dir];
      for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += file_step[dir], r += rank_step[dir]) {
        walked |= square_bb(8 * r + f);
        paths[a][8 * r + f] = walked;
      }
    }
  }
  return paths;
}

}  // namespace

constexpr std::array<std::array<Bitboard, 64>, 64> line_paths = build_line_paths();
