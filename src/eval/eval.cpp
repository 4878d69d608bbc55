// Static evaluation: material-only early exit, the score cache, the bare-king
// rules and the full sum of bitboard terms. Every term is computed from
// white's point of view; only the result is turned to the side to move.
// Every weight a term uses, with the material and piece-square values, is in
// the one block of the evaluation's parameters, position/eval_params.h.
#include "eval/eval.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <new>
#include <utility>

#include "eval/eval_caches.h"
#include "platform/platform.h"
#include "position/attacks.h"
#include "position/eval_params.h"
#include "position/tables.h"

namespace {

// Each term below is also called through the table of terms (for the trace);
// without this the compiler keeps the larger ones out of line in the sum as
// well, at some 1% of the search's instructions. The terms all take the pawn
// entry, used or not, so that one table holds them.
#define TERM [[gnu::always_inline]] inline

using SquareTable = std::array<int32_t, 64>;

constexpr int32_t min_of(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int32_t abs_of(int32_t a) { return a < 0 ? -a : a; }

// Steps to the nearest edge by file plus by rank: 0 in the corners, 6 on the
// four centre squares.
constexpr SquareTable make_king_centrality() {
  SquareTable t{};
  for (int s = 0; s < 64; ++s) {
    t[s] = min_of(file_of(s), 7 - file_of(s)) + min_of(rank_of(s), 7 - rank_of(s));
  }
  return t;
}

// Distance from the a1-h8 diagonal: 7 on a8 and h1.
constexpr SquareTable make_diag_distance() {
  SquareTable t{};
  for (int s = 0; s < 64; ++s) t[s] = abs_of(file_of(s) - rank_of(s));
  return t;
}

// Distance from the a8-h1 diagonal: 7 on a1 and h8.
constexpr SquareTable make_antidiag_distance() {
  SquareTable t{};
  for (int s = 0; s < 64; ++s) t[s] = abs_of(file_of(s) + rank_of(s) - 7);
  return t;
}

constexpr SquareTable king_centrality = make_king_centrality();
constexpr SquareTable diag_distance = make_diag_distance();
constexpr SquareTable antidiag_distance = make_antidiag_distance();

constexpr std::array<SquareTable, 2> make_king_placement() {
  std::array<SquareTable, 2> t{};
  for (int s = 0; s < 64; ++s) {
    t[WHITE][s] = white_king_placement[s];
    t[BLACK][s] = white_king_placement[s ^ 56];
  }
  return t;
}

constexpr std::array<SquareTable, 2> king_placement = make_king_placement();

// The squares reached from X by stepping along the file over occupied squares
// only, X included. Three doubling steps cover runs of any length: O2 marks
// squares whose neighbour one step back is occupied as well.
inline Bitboard north_run(Bitboard x, Bitboard occupied) {
  Bitboard g = x | ((x << 8) & occupied);
  const Bitboard o2 = occupied & (occupied << 8);
  g |= (g << 16) & o2;
  g |= (g << 32) & o2 & (o2 << 16);
  return g;
}
inline Bitboard south_run(Bitboard x, Bitboard occupied) {
  Bitboard g = x | ((x >> 8) & occupied);
  const Bitboard o2 = occupied & (occupied >> 8);
  g |= (g >> 16) & o2;
  g |= (g >> 32) & o2 & (o2 >> 16);
  return g;
}

// The corner distance that counts for a bishop-and-knight mate: the mate
// needs a corner of the bishop's colour, and the light corners a8 and h1 are
// the ones farthest from the a1-h8 diagonal.
inline int32_t mating_corner_distance(int king, Bitboard bishops) {
  return (bishops & LIGHT_SQUARES) ? diag_distance[king] : antidiag_distance[king];
}

// `bare` has nothing but its king (and the other side no pawn): drive the
// king to the edge, or to the bishop's corner when only bishop and knight can
// mate; no mating force is a draw. m is the material balance; the result is
// from white's point of view, as every term.
int32_t bare_king(const Position& pos, int bare, int32_t m) {
  const int k = pos.king_square[bare];
  const int other = bare ^ 1;
  const int sign = bare == WHITE ? 1 : -1;  // the bare side's view to white's
  const Bitboard knights = pos.pieces[other][KNIGHT], bishops = pos.pieces[other][BISHOP];
  const int n_bishops = pop_count(bishops);
  if (n_bishops == 2 || pos.pieces[other][ROOK] != 0 || pos.pieces[other][QUEEN] != 0) {
    return m + sign * BARE_KING_EDGE * (king_centrality[k] - BARE_KING_CENTRE_STEPS);
  }
  if (n_bishops == 0 || knights == 0) return 0;
  return m + sign * (BN_MATE_BASE + BN_MATE_CENTRALITY * king_centrality[k] -
                     BN_MATE_CORNER * mating_corner_distance(k, bishops));
}

// Rooks on files without pawns, and on files with only enemy pawns.
TERM int32_t rook_files(const Position& pos, const PawnEntry& p) {
  const Bitboard wr = pos.pieces[WHITE][ROOK], br = pos.pieces[BLACK][ROOK];
  return ROOK_OPEN_FILE * (pop_count(wr & p.open_files) - pop_count(br & p.open_files)) +
         ROOK_HALF_OPEN_FILE *
             (pop_count(wr & p.white_half_open) - pop_count(br & p.black_half_open));
}

// Passed pawns by how far they have come, less when an enemy piece stands
// on the square in front.
TERM int32_t passed_pawns(const Position& pos, const PawnEntry& p) {
  const Bitboard w = pos.pieces[WHITE][0], b = pos.pieces[BLACK][0];
  int32_t v = 0;
  for (Bitboard x = p.white_passed; x; x &= x - 1) {
    const int sq = bit_scan(x);
    v += PASSED_PAWN_RANK * rank_of(sq);
    if ((square_bb(sq) << 8) & b) v -= PASSED_PAWN_BLOCKED;
  }
  for (Bitboard x = p.black_passed; x; x &= x - 1) {
    const int sq = bit_scan(x);
    v -= PASSED_PAWN_RANK * (7 - rank_of(sq));
    if ((square_bb(sq) >> 8) & w) v += PASSED_PAWN_BLOCKED;
  }
  return v;
}

// Rooks behind passed pawns of either colour: the pawn is reached from the
// rook along its file over occupied squares only, so a white rook counts
// below a white passer or above a black one, and a black rook likewise.
TERM int32_t rooks_behind_passers(const Position& pos, const PawnEntry& p) {
  const Bitboard wr = pos.pieces[WHITE][ROOK], br = pos.pieces[BLACK][ROOK];
  if ((p.white_passed | p.black_passed) == 0 || (wr | br) == 0) return 0;
  const Bitboard occupied = pos.occupied;
  return ROOK_BEHIND_PASSER * (pop_count(north_run(wr, occupied) & p.white_passed) +
                               pop_count(south_run(wr, occupied) & p.black_passed)) -
         ROOK_BEHIND_PASSER * (pop_count(north_run(br, occupied) & p.white_passed) +
                               pop_count(south_run(br, occupied) & p.black_passed));
}

// Weak pawns that are not passed, on files without enemy pawns: worse when
// an enemy piece (not a pawn) sits on the square in front.
TERM int32_t weak_pawns(const Position& pos, const PawnEntry& p) {
  const Bitboard white_pieces = pos.pieces[WHITE][0] & ~pos.pieces[WHITE][PAWN];
  const Bitboard black_pieces = pos.pieces[BLACK][0] & ~pos.pieces[BLACK][PAWN];
  const Bitboard white_counted =
      p.white_weak & ~p.white_passed & (p.open_files | p.black_half_open);
  const Bitboard black_counted =
      p.black_weak & ~p.black_passed & (p.open_files | p.white_half_open);
  return WEAK_PAWN * (pop_count(black_counted) - pop_count(white_counted)) +
         WEAK_PAWN_FRONT_HELD * (pop_count((black_counted >> 8) & white_pieces) -
                                 pop_count((white_counted << 8) & black_pieces));
}

// Rooks above weak pawns, reached by the southward run over occupied
// squares. Both colours look south: a black rook attacks a white weak pawn
// from in front of it, a white rook sits behind a black one.
TERM int32_t rooks_on_weak_pawns(const Position& pos, const PawnEntry& p) {
  const Bitboard occupied = pos.occupied;
  return ROOK_ON_WEAK_PAWN *
             pop_count(south_run(pos.pieces[WHITE][ROOK], occupied) & p.black_weak) -
         ROOK_ON_WEAK_PAWN * pop_count(south_run(pos.pieces[BLACK][ROOK], occupied) & p.white_weak);
}

// Bishop pair, exactly two.
TERM int32_t bishop_pair(const Position& pos, const PawnEntry&) {
  int32_t v = 0;
  if (pop_count(pos.pieces[WHITE][BISHOP]) == 2) v += BISHOP_PAIR;
  if (pop_count(pos.pieces[BLACK][BISHOP]) == 2) v -= BISHOP_PAIR;
  return v;
}

// One rook more against minor pieces: two minors for the rook favour their
// side, one minor for the rook (the exchange) favours the rook's side.
TERM int32_t rook_against_minors(const Position& pos, const PawnEntry&) {
  const int n_wr = pop_count(pos.pieces[WHITE][ROOK]);
  const int n_br = pop_count(pos.pieces[BLACK][ROOK]);
  const int d = (pop_count(pos.pieces[BLACK][KNIGHT]) + pop_count(pos.pieces[BLACK][BISHOP])) -
                (pop_count(pos.pieces[WHITE][KNIGHT]) + pop_count(pos.pieces[WHITE][BISHOP]));
  int32_t v = 0;
  if (n_wr - n_br == 1) {
    if (d == 2) v -= TWO_MINORS_FOR_ROOK;
    if (d == 1) v += EXCHANGE;
  } else if (n_br - n_wr == 1) {
    if (d == -2) v += TWO_MINORS_FOR_ROOK;
    if (d == -1) v -= EXCHANGE;
  }
  return v;
}

// Knights and bishops still on their home rank.
TERM int32_t undeveloped_minors(const Position& pos, const PawnEntry&) {
  const Bitboard white_minors = pos.pieces[WHITE][KNIGHT] | pos.pieces[WHITE][BISHOP];
  const Bitboard black_minors = pos.pieces[BLACK][KNIGHT] | pos.pieces[BLACK][BISHOP];
  return UNDEVELOPED_MINOR * (pop_count(black_minors & RANK_8) - pop_count(white_minors & RANK_1));
}

// Bishop mobility: squares reached that the bishop's own side does not hold.
TERM int32_t bishop_mobility(const Position& pos, const PawnEntry&) {
  const Bitboard w = pos.pieces[WHITE][0], b = pos.pieces[BLACK][0];
  const Bitboard occupied = pos.occupied;
  int32_t v = 0;
  for (Bitboard x = pos.pieces[WHITE][BISHOP]; x; x &= x - 1)
    v += BISHOP_MOBILITY * pop_count(bishop_attacks(bit_scan(x), occupied) & ~w);
  for (Bitboard x = pos.pieces[BLACK][BISHOP]; x; x &= x - 1)
    v -= BISHOP_MOBILITY * pop_count(bishop_attacks(bit_scan(x), occupied) & ~b);
  return v;
}

// Two rooks on the back rank kept apart by pieces still at home. The
// colours count differently: white counts knights, bishops and king between
// its rooks, black counts every piece of its own.
TERM int32_t back_rank_rooks(const Position& pos, const PawnEntry&) {
  const Bitboard wr = pos.pieces[WHITE][ROOK], br = pos.pieces[BLACK][ROOK];
  int32_t v = 0;
  if (pop_count(wr) == 2 && (wr & RANK_1) == wr) {
    const int r1 = bit_scan(wr);
    const int r2 = bit_scan(wr & (wr - 1));
    const Bitboard home =
        pos.pieces[WHITE][KNIGHT] | pos.pieces[WHITE][BISHOP] | pos.pieces[WHITE][KING];
    v -= ROOKS_KEPT_APART * pop_count(between_squares(r1, r2) & home);
  }
  if (pop_count(br) == 2 && (br & RANK_8) == br) {
    const int r1 = bit_scan(br);
    const int r2 = bit_scan(br & (br - 1));
    v += ROOKS_KEPT_APART * pop_count(between_squares(r1, r2) & pos.pieces[BLACK][0]);
  }
  return v;
}

// King shelter, counted only while the enemy has both a queen and a rook.
// The zone is the three squares in front of the king: each own pawn there
// doubles the bonus, each zone square on an open file, or on a file
// half-open for the enemy, doubles its penalty; the king's placement adds.
TERM int32_t king_shelter(const Position& pos, const PawnEntry& p) {
  int32_t v = 0;
  if (pos.pieces[BLACK][ROOK] != 0 && pos.pieces[BLACK][QUEEN] != 0) {
    const int wk = pos.king_square[WHITE];
    const Bitboard z = pawn_attacks[wk][WHITE] | (square_bb(wk) << 8);
    v += (SHELTER_PAWN << pop_count(pos.pieces[WHITE][PAWN] & z)) -
         (SHELTER_OPEN_FILE << pop_count(p.open_files & z)) -
         (SHELTER_HALF_OPEN_FILE << pop_count(p.black_half_open & z)) +
         KING_PLACEMENT * king_placement[WHITE][wk];
  }
  if (pos.pieces[WHITE][ROOK] != 0 && pos.pieces[WHITE][QUEEN] != 0) {
    const int bk = pos.king_square[BLACK];
    const Bitboard z = pawn_attacks[bk][BLACK] | (square_bb(bk) >> 8);
    v += -(SHELTER_PAWN << pop_count(pos.pieces[BLACK][PAWN] & z)) +
         (SHELTER_OPEN_FILE << pop_count(p.open_files & z)) +
         (SHELTER_HALF_OPEN_FILE << pop_count(p.white_half_open & z)) -
         KING_PLACEMENT * king_placement[BLACK][bk];
  }
  return v;
}

TERM int32_t material(const Position& pos, const PawnEntry&) {
  return pos.material[WHITE] - pos.material[BLACK];
}

TERM int32_t piece_squares(const Position& pos, const PawnEntry&) {
  return pos.posq[WHITE] - pos.posq[BLACK];
}

// The terms of the full evaluation, in the order they are added; the trace
// lists the same table.
struct Term {
  const char* name;
  int32_t (*value)(const Position& pos, const PawnEntry& p);
};
constexpr Term TERMS[] = {
    {"material", material},
    {"piece_squares", piece_squares},
    {"rook_files", rook_files},
    {"passed_pawns", passed_pawns},
    {"rooks_behind_passers", rooks_behind_passers},
    {"weak_pawns", weak_pawns},
    {"rooks_on_weak_pawns", rooks_on_weak_pawns},
    {"bishop_pair", bishop_pair},
    {"rook_against_minors", rook_against_minors},
    {"undeveloped_minors", undeveloped_minors},
    {"bishop_mobility", bishop_mobility},
    {"back_rank_rooks", back_rank_rooks},
    {"king_shelter", king_shelter},
};
constexpr int TERM_COUNT = int(std::size(TERMS));
static_assert(TERM_COUNT <= MAX_TRACE_ROWS);

// Each term called through the table as a constant, so that the sum compiles
// to the direct calls it would have written out; a left fold adds them in the
// table's order, as that written-out sum would (a right fold costs about 1%
// more instructions in the search).
template <size_t... I>
int32_t sum_of_terms(const Position& pos, const PawnEntry& p, std::index_sequence<I...>) {
  return (... + TERMS[I].value(pos, p));
}

// Material and piece-square sums with every positional term, white's view.
int32_t full_evaluation(const Position& pos, SearchStats& stats, const EvalCaches& caches) {
  const PawnEntry& p = analyse_pawns(pos, stats, caches);
  return sum_of_terms(pos, p, std::make_index_sequence<TERM_COUNT>());
}

// Positions with a bare king are scored by the bare-king rules alone.
int bare_side(const Position& pos) {
  if (pos.material[WHITE] == 0 && pos.pieces[BLACK][PAWN] == 0) return WHITE;
  if (pos.material[BLACK] == 0 && pos.pieces[WHITE][PAWN] == 0) return BLACK;
  return -1;
}

// The network's score, clipped, for the side to move; a bare king still by
// its rules, whose drawn and won endings the network need not learn.
int32_t network_evaluation(const Position& pos, const EvalCaches& caches) {
  const int bare = bare_side(pos);
  if (bare >= 0) {
    const int32_t v = bare_king(pos, bare, pos.material[WHITE] - pos.material[BLACK]);
    return pos.side_to_move == WHITE ? v : -v;
  }
  const int32_t v = nnue_evaluate(pos, *caches.network, *caches.accumulators);
  return std::clamp(v, -NNUE_SCORE_LIMIT, NNUE_SCORE_LIMIT);
}

// The network's score through the evaluation cache. Its entries share the
// cache's slots, tagged with the key mixed with the network's id: a design
// score or another network's never answers for them. A hit skips the
// network; a child that needs this position's accumulator makes its own from
// an older one. Kept out of line, so that the design's path stays as short
// as it was.
[[gnu::noinline]] int32_t cached_network_evaluation(const Position& pos, SearchStats& stats,
                                                    const EvalCaches& caches) {
  EvalEntry& entry = caches.scores[pos.hash_key & (EVAL_CACHE_SIZE - 1)];
  const uint64_t tag = pos.hash_key ^ caches.network->id;
  const bool white_to_move = pos.side_to_move == WHITE;
  if (entry.key == tag && entry.score != EVAL_EMPTY) {
    stats.eval_cache_hits += 1;
    return white_to_move ? entry.score : -entry.score;
  }
  const int32_t v = network_evaluation(pos, caches);
  entry.key = tag;
  entry.score = white_to_move ? v : -v;
  return v;
}

constexpr size_t PAWN_CACHE_BYTES = sizeof(PawnEntry) * PAWN_CACHE_SIZE;
constexpr size_t EVAL_CACHE_BYTES = sizeof(EvalEntry) * EVAL_CACHE_SIZE;
constexpr size_t CACHE_BLOCK_BYTES = PAWN_CACHE_BYTES + EVAL_CACHE_BYTES + sizeof(AccumulatorRing);
static_assert(PAWN_CACHE_BYTES % 64 == 0 && EVAL_CACHE_BYTES % 64 == 0);

}  // namespace

// The three in one large-table block. The pawn cache comes first: its
// 64-byte entries then each fill one cache line; the accumulators, aligned
// for the vector loads, last.
bool allocate_eval_caches(EvalCaches& caches) {
  char* block = static_cast<char*>(allocate_large(CACHE_BLOCK_BYTES));
  if (block == nullptr) return false;
  caches.pawns = reinterpret_cast<PawnEntry*>(block);
  caches.scores = reinterpret_cast<EvalEntry*>(block + PAWN_CACHE_BYTES);
  caches.accumulators = new (block + PAWN_CACHE_BYTES + EVAL_CACHE_BYTES) AccumulatorRing;
  caches.network = nullptr;
  clear_eval_caches(caches);
  return true;
}

void free_eval_caches(EvalCaches& caches) {
  if (caches.pawns != nullptr) free_large(caches.pawns, CACHE_BLOCK_BYTES);
  caches = EvalCaches{};
}

void clear_eval_caches(const EvalCaches& caches) {
  std::fill_n(caches.scores, EVAL_CACHE_SIZE, EvalEntry{0, EVAL_EMPTY});
  // Key 0 with no pawns is the correct entry of every pawnless position.
  std::fill_n(caches.pawns, PAWN_CACHE_SIZE, PawnEntry{0, ~Bitboard(0), 0, 0, 0, 0, 0, 0});
  clear_accumulators(*caches.accumulators);
}

int32_t evaluate(const Position& pos, int32_t alpha, int32_t beta, SearchStats& stats,
                 const EvalCaches& caches) {
  // Every call counts, the early exits included.
  stats.eval_calls += 1;
  if (caches.network != nullptr) [[unlikely]]
    return cached_network_evaluation(pos, stats, caches);

  // Material balance, white's view and the mover's view.
  const int32_t m = pos.material[WHITE] - pos.material[BLACK];
  const bool white_to_move = pos.side_to_move == WHITE;
  const int32_t s = white_to_move ? m : -m;

  // Lazy exit: far outside the window the positional terms are taken not to
  // matter and the material balance answers. Nothing is stored.
  if (s + LAZY_MARGIN < alpha || s - LAZY_MARGIN > beta) return s;

  // The cache holds finished white-view scores under the full hash key.
  EvalEntry& entry = caches.scores[pos.hash_key & (EVAL_CACHE_SIZE - 1)];
  if (entry.key == pos.hash_key && entry.score != EVAL_EMPTY) {
    stats.eval_cache_hits += 1;
    return white_to_move ? entry.score : -entry.score;
  }

  const int bare = bare_side(pos);
  const int32_t v = bare >= 0 ? bare_king(pos, bare, m) : full_evaluation(pos, stats, caches);

  // Store the white-view score, answer for the side to move.
  entry.key = pos.hash_key;
  entry.score = v;
  return white_to_move ? v : -v;
}

void trace_evaluation(const Position& pos, const EvalCaches& caches, EvalTrace& trace) {
  SearchStats stats{};
  trace.count = 0;
  const int bare = bare_side(pos);
  if (bare >= 0) {
    trace.rows[trace.count++] = {"bare_king",
                                 bare_king(pos, bare, pos.material[WHITE] - pos.material[BLACK])};
  } else {
    PawnEntry p;
    compute_pawn_entry(pos, p);
    for (const Term& term : TERMS) trace.rows[trace.count++] = {term.name, term.value(pos, p)};
  }
  trace.white_total = 0;
  for (int i = 0; i < trace.count; ++i) trace.white_total += trace.rows[i].value;
  trace.side_to_move_total = pos.side_to_move == WHITE ? trace.white_total : -trace.white_total;
  // The widest window: no lazy exit.
  trace.evaluation = evaluate(pos, INT32_MIN, INT32_MAX, stats, caches);
  trace.network_score =
      caches.network != nullptr ? nnue_evaluate_from_scratch(pos, *caches.network) : 0;
}
