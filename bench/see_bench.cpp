// Exchange evaluation cost per call. Each iteration is one see() call, so
// the reported time per iteration is the time per call.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "movegen/see.h"
#include "position/attacks.h"
#include "position/tables.h"

namespace {

// The pointer is borrowed from SeeSet::positions, so a case is valid only as long as its set.
struct SeeCase {
  const Position* pos;
  Move move;
};

struct SeeSet {
  // Held by pointer so that each Position keeps its address while the vector grows; the cases
  // below point at them.
  std::vector<std::unique_ptr<Position>> positions;
  std::vector<SeeCase> captures;  // every capture of a non-king piece
  std::vector<SeeCase> quiet;     // every non-capture to an attacked square
};

// Squares attacked from sq, own pieces included, so callers must mask the result. Sliders stop at
// the first occupied square, and pawns give their diagonals only, never pushes.
Bitboard piece_reach(const Position& pos, int kind, int sq, int us) {
  switch (kind) {
    case PAWN:
      return pawn_attacks[sq][us];
    case KNIGHT:
      return knight_attacks[sq];
    case BISHOP:
      return bishop_attacks(sq, pos.occupied);
    case ROOK:
      return rook_attacks(sq, pos.occupied);
    case QUEEN:
      return queen_attacks(sq, pos.occupied);
    default:
      return king_attacks[sq];
  }
}

// Collects moves by reach alone, without testing whether they leave the mover's own king attacked.
// A FEN that read_fen rejects adds nothing.
void add_position(SeeSet& set, const std::string& fen) {
  auto pos = std::make_unique<Position>();
  int consumed = 0;
  if (read_fen(*pos, fen.c_str(), &consumed) != 1) return;
  const int us = pos->side_to_move;
  const int them = us ^ 1;
  const Bitboard enemies = pos->pieces[them][0] & ~pos->pieces[them][KING];
  for (Bitboard own = pos->pieces[us][0]; own != 0; own &= own - 1) {
    const int from = bit_scan(own);
    const int kind = pos->board[from];
    const Bitboard reach = piece_reach(*pos, kind, from, us);
    for (Bitboard t = reach & enemies; t != 0; t &= t - 1) {
      const int to = bit_scan(t);
      // The destination comes first in encode_move. An en passant target is an empty square, so it
      // never appears here, and a pawn capturing onto the last rank carries no promotion piece.
      set.captures.push_back({pos.get(), encode_move(to, from, pos->board[to], kind)});
    }
    // A pawn's reach holds no pushes, and a king may not step onto an attacked square, so neither
    // has quiet moves to offer.
    if (kind == PAWN || kind == KING) continue;
    for (Bitboard t = reach & ~pos->occupied; t != 0; t &= t - 1) {
      const int to = bit_scan(t);
      if (attackers_to(them, to, *pos) != 0)
        set.quiet.push_back({pos.get(), encode_move(to, from, 0, kind)});
    }
  }
  // Ownership moves last because pos is used until here. The object itself stays where it is, so
  // the pointers stored above remain good.
  set.positions.push_back(std::move(pos));
}

// The standard perft suite plus a few middlegames with long exchanges.
const SeeSet& see_set() {
  // Runs once, on the first call, and both benchmarks share the result. The tables come first
  // because the reach lookups read them.
  static const SeeSet set = [] {
    init_static_tables();
    SeeSet s;
    std::ifstream in(std::string(ZENTRIK_TEST_DATA) + "/standard.txt");
    for (std::string line; std::getline(in, line);) {
      const size_t end = line.find(';');
      if (!line.empty()) add_position(s, line.substr(0, end));
    }
    const char* extra[] = {
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
        "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11",
        "r2q1rk1/1b2bppp/p2p1n2/npp1p3/3PP3/2P2N1P/PPBN1PP1/R1BQR1K1 b - - 0 12",
        "3r1rk1/1pq2ppp/p1n1bn2/4p3/4P3/1NN1BP2/PPPQ2PP/2KR3R w - - 0 14",
    };
    for (const char* fen : extra) add_position(s, fen);
    return s;
  }();
  return set;
}

void run_cases(benchmark::State& state, const std::vector<SeeCase>& cases) {
  if (cases.empty()) {
    state.SkipWithError("no positions (tests/data/standard.txt not found?)");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    const SeeCase& c = cases[i];
    benchmark::DoNotOptimize(see(c.move, *c.pos));
    // Wraps by comparison, so with three cases the index runs 0, 1, 2, 0 and no division is added
    // to the time of a short call.
    if (++i == cases.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["moves"] = double(cases.size());
}

void BM_see_captures(benchmark::State& state) { run_cases(state, see_set().captures); }
void BM_see_quiet_to_attacked(benchmark::State& state) { run_cases(state, see_set().quiet); }

}  // namespace

BENCHMARK(BM_see_captures);
BENCHMARK(BM_see_quiet_to_attacked);
