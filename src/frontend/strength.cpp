// The limited strength: node budgets, margins and the varied answer.
#include "frontend/strength.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "frontend/search_lines.h"
#include "frontend/search_thread.h"

namespace {

// UCI_Elo to the nodes a search may count, interpolated between these
// points on a logarithmic scale, and to the margin of its choice and the
// root lines it chooses from (searched with exact scores), interpolated
// linearly; each point is a setting measured against Stockfish's own
// UCI_Elo at the same setting. Each line searched costs depth, so the top
// setting, where the clock rather than the node budget ends most searches,
// chooses from fewer, within a narrower margin.
struct StrengthPoint {
  int32_t elo;
  double nodes;
  double margin;  // centipawns
  double lines;
};
constexpr StrengthPoint STRENGTH_POINTS[] = {
    {MIN_UCI_ELO, 3000, 35, 4},
    {1400, 5000, 30, 4},
    {1700, 90000, 15, 4},
    {MAX_UCI_ELO, 2000000, 5, 2},
};

// The two points around elo and the fraction of the way from the first to
// the second; outside the range both are the end point.
struct Between {
  const StrengthPoint* low;
  const StrengthPoint* high;
  double f;
};

Between between(int32_t elo) {
  const StrengthPoint* p = STRENGTH_POINTS;
  const StrengthPoint* last = std::end(STRENGTH_POINTS) - 1;
  if (elo <= p->elo) return {p, p, 0};
  if (elo >= last->elo) return {last, last, 0};
  while (elo > (p + 1)->elo) ++p;
  return {p, p + 1, double(elo - p->elo) / double((p + 1)->elo - p->elo)};
}

// splitmix64: a small, fast generator whose every seed gives a full-period
// sequence.
uint64_t next_random(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

int32_t strength_node_budget(int32_t elo) {
  const Between b = between(elo);
  return int32_t(std::lround(b.low->nodes * std::pow(b.high->nodes / b.low->nodes, b.f)));
}

int32_t strength_margin(int32_t elo) {
  const Between b = between(elo);
  return int32_t(std::lround(b.low->margin + (b.high->margin - b.low->margin) * b.f));
}

int32_t strength_lines(int32_t elo) {
  const Between b = between(elo);
  return int32_t(std::lround(b.low->lines + (b.high->lines - b.low->lines) * b.f));
}

void seed_strength_choice(Engine& engine) {
  uint64_t seed = uint64_t(engine.uci_seed);
  if (seed == 0) {
    seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
           uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) << 17;
  }
  engine.random_state = seed;
}

void start_strength_game(Engine& engine, bool idle) {
  seed_strength_choice(engine);
  if (!engine.limit_strength || engine.uci_seed == 0) return;
  if (idle)
    clear_hash(engine);
  else
    engine.clear_hash_pending = 1;
}

void prepare_answer_choice(Engine& engine) {
  AnswerChoice& choice = engine.answer_choice;
  choice.count = 0;
  if (!engine.limit_strength) {
    engine.multipv = engine.multipv_option.load();
    choice.margin = -1;
    return;
  }
  engine.multipv = std::max(engine.multipv_option.load(), strength_lines(engine.uci_elo));
  choice.margin = strength_margin(engine.uci_elo);
  choice.draw = next_random(engine.random_state);
}

void keep_reported_lines(Engine& engine, const RootLine* lines, int count, uint32_t nodes,
                         int32_t elapsed) {
  AnswerChoice& choice = engine.answer_choice;
  if (choice.margin < 0) return;
  choice.count = std::min(count, MAX_ROOT_LINES);
  std::copy(lines, lines + choice.count, choice.lines);
  choice.nodes = nodes;
  choice.elapsed = elapsed;
}

void choose_limited_answer(Engine& engine, Move& best, Move& ponder) {
  const AnswerChoice& choice = engine.answer_choice;
  if (choice.margin < 0 || choice.count == 0 || choice.lines[0].pv[0] != best) return;
  // A mate found is played.
  const RootLine& first = choice.lines[0];
  if (is_winning_mate(first.score)) return;
  // The candidates: the lines of the same iteration within the margin; the
  // lines are sorted best first, so they are the first `candidates`.
  const int32_t floor = first.score - choice.margin;
  int candidates = 1;
  while (candidates < choice.count && choice.lines[candidates].iteration == first.iteration &&
         choice.lines[candidates].score >= floor && choice.lines[candidates].pv[0] != 0)
    ++candidates;
  const int pick = int(choice.draw % uint64_t(candidates));
  if (pick == 0) return;
  const RootLine& chosen = choice.lines[pick];
  best = chosen.pv[0];
  ponder = chosen.pv[1];
  print_root_lines(engine, &chosen, 1, choice.nodes, choice.elapsed);
}
