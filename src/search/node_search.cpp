// The principal-variation search (open window) and the zero-window search
// below the root.
#include <algorithm>

#include "eval/eval.h"
#include "search/node_setup.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

constexpr int32_t FUTILITY_MARGIN = 300;     // depth 1
constexpr int32_t RAZORING_MARGIN = 900;     // depth 2
constexpr int32_t NULL_MOVE_MATERIAL = 900;  // both sides need more for a null move
constexpr int NULL_MOVE_REDUCTION = 3;
constexpr int IID_REDUCTION = 2;
// Fifty-move rule, or the position seen twice before within the reach of the
// halfmove clock (only positions an even number of plies back can match).
bool is_draw(const Position& pos) {
  const int c = pos.halfmove_count;
  if (c < 4) return false;
  if (c > 99) return true;
  const int reach = std::min(c, pos.history_count);
  int seen = 0;
  for (int n = 2; n <= reach; n += 2) {
    if (pos.history[pos.history_count - n].hash_key == pos.hash_key && ++seen == 2) return true;
  }
  return false;
}

// A move gives the child its chance of being reduced, or pruned by futility
// and razoring, unless it checks or is a capture that brings both sides'
// material back to what it was at the root.
int32_t reducible_after(Move m, const Position& pos, const SearchState& search) {
  if (pos.in_check) return 0;
  if (move_captured(m) != 0 && pos.material[WHITE] == search.root_material[WHITE] &&
      pos.material[BLACK] == search.root_material[BLACK])
    return 0;
  return 1;
}

// The tables' verdict on a node within their reach: true when its bound
// decides the window, with the score stored in the table (deeper than the
// node, as no search below it could do better) and left in `score`. A
// bound that does not decide is left in `score` and `bound` (BOUND_NONE
// when there was no probe).
constexpr int BOUND_NONE = 0;
bool tablebase_verdict(SearchSession& session, const Position& pos, uint64_t key, int32_t alpha,
                       int32_t beta, int ply, int depth, int32_t& score, int& bound) {
  TranspositionTable& tt = *session.tt;
  bound = BOUND_NONE;
  if (!probe_tablebase_node(*session.tb, pos, depth, score, bound)) return false;
  if (bound == BOUND_LOWER && score < beta) return false;
  if (bound == BOUND_UPPER && score > alpha) return false;
  tt_store(tt, key, ply, std::min(depth + 6, MAX_DEPTH), bound, score, 0);
  return true;
}

// A move reaching beta (with score v) cuts the node: it becomes a killer (a
// mate killer when it mates), a helper's history learns from it, the table
// keeps `stored` as the node's lower bound with the move, and the counters
// take the cut and how late it came.
inline void record_cutoff(SearchSession& session, PlyState& ps, uint64_t key, Move m, int32_t v,
                          int32_t stored, int ply, int depth) {
  store_killer(m, is_winning_mate(v), ps);
  update_quiet_history(ps, depth);
  tt_store(*session.tt, key, ply, depth, BOUND_LOWER, stored, m);
  SearchStats& stats = session.search.stats;
  ++stats.cutoffs;
  stats.cutoff_move_sum += ps.moves.picked;
}

}  // namespace

int32_t search_pv(int32_t alpha, int32_t beta, int ply, int depth, SearchSession& session) {
  SearchState& search = session.search;
  SearchStats& stats = search.stats;
  Position& pos = session.position;
  PlyState& ps = search.ply_states[ply];

  // Step 1. Entry checks. The pv row starts empty, so that every line
  // printed from the root stays legal whatever happens below; then the clock
  // and input, the room left in the ply records and the move stack, and
  // draws by the fifty-move rule or repetition.
  ps.pv[ply] = 0;
  if (poll_search(session)) return 0;
  if (no_room_for_node(session, ply)) return evaluate(pos, alpha, beta, stats, session.caches);
  MoveList* list = &set_up_ply_list(session, ply);
  if (is_draw(pos)) return 0;

  // Step 2. Transposition table: a stored bound that decides the window ends
  // the node. An exact answer leaves only the table move in the row: the rows
  // below it belong to other lines.
  const uint64_t key = pos.hash_key;
  int32_t stored = alpha;
  const int probe = tt_probe(*session.tt, key, stored, beta, ply, depth, list->hash_move);
  if (probe_ends_node(probe)) {
    ++stats.tt_hits;
    if (probe == TT_EXACT) {
      if (stored < beta) {
        ps.pv[ply] = list->hash_move;
        if (ply + 1 < MAX_PLY) ps.pv[ply + 1] = 0;
      }
      return stored;
    }
    return probe == TT_FAIL_LOW ? alpha : beta;
  }

  // Step 2b. Endgame tables, for a position within their reach: a bound
  // that decides the window ends the node; one inside it narrows the
  // window, and a win found so becomes the node's exact score unless a move
  // does better.
  int first_bound = BOUND_UPPER;
  if (may_probe_tablebases(*session.tb, pos)) {
    int32_t v;
    int tb_bound;
    if (tablebase_verdict(session, pos, key, alpha, beta, ply, depth, v, tb_bound))
      return v <= alpha ? alpha : v >= beta ? beta : v;
    if (tb_bound == BOUND_LOWER && v > alpha) {
      alpha = v;
      first_bound = BOUND_EXACT;
    } else if (tb_bound == BOUND_UPPER && v < beta) {
      beta = v;
    }
  }

  // Step 3. Leaves: at depth 0 only captures (and evasions) are searched.
  if (depth <= 0) return quiesce(alpha, beta, ply, NO_STATIC_SCORE, session);
  prefetch_first_child(*list, session);

  // Step 4. Internal iterative deepening: a principal-variation node without a
  // table move searches itself shallower first, so that its first move, which
  // gets the open window, is a good one. That search used this ply's list,
  // so the list is set up again afterwards.
  if (list->hash_move != 0) {
    ++stats.tt_moves;
  } else if (depth > 2) {
    ++stats.iid_calls;
    search_pv(alpha, beta, ply, depth - IID_REDUCTION, session);
    if (search_stopped(session)) return 0;
    list = &set_up_ply_list(session, ply);
    list->hash_move = tt_lookup_move(*session.tt, key);
  }

  // Step 5. Generate and order the moves; none means mate or stalemate.
  generate_moves(*list);
  Move m = pick_first_move(ps);
  if (m == 0) {
    ps.pv[ply] = 0;
    return pos.in_check ? ply - MATE_SCORE : 0;
  }

  // Step 6. Principal variation search: the first move with the open window;
  // later ones must first beat alpha in a zero-window search (late-move
  // reduced when quiet), and only those that do are searched again with the
  // open window. A move reaching beta is a cut: killer, table, done.
  Move best_move = 0;
  int bound = first_bound;
  for (; m != 0; m = pick_later_move(ps)) {
    ++stats.node_count;
    make_move_prefetching(session, m, &ps);
    ps.reducible = reducible_after(m, pos, search);
    int32_t v;
    if (list->picked == 1) {
      v = -search_pv(-beta, -alpha, ply + 1, depth - 1, session);
    } else {
      ++stats.cutoff_move_sum;
      int r = 0;
      if (ps.reducible) r = late_move_reduction(pv_reductions, depth, list->picked);
      v = -search_scout(-alpha, ply + 1, depth - r - 1, session);
      if (r > 0 && v > alpha) v = -search_scout(-alpha, ply + 1, depth - 1, session);
      if (!search_stopped(session) && v > alpha)
        v = -search_pv(-beta, -alpha, ply + 1, depth - 1, session);
    }
    take_back(pos);
    if (search_stopped(session)) return 0;
    if (v > alpha) {
      if (v >= beta) {
        record_cutoff(session, ps, key, m, v, v, ply, depth);
        return beta;
      }
      alpha = v;
      best_move = m;
      bound = BOUND_EXACT;
      update_pv(search, ply, m);
    }
  }

  // Step 7. Store the result: exact when a move raised alpha, else an upper
  // bound.
  tt_store(*session.tt, key, ply, depth, bound, alpha, best_move);
  return alpha;
}

int32_t search_scout(int32_t beta, int ply, int depth, SearchSession& session) {
  SearchState& search = session.search;
  SearchStats& stats = search.stats;
  Position& pos = session.position;
  PlyState& ps = search.ply_states[ply];
  const PlyState& parent = search.ply_states[ply - 1];

  // Step 1. Entry checks: the clock and input, the room left in the ply
  // records and the move stack, and draws.
  if (poll_search(session)) return 0;
  if (no_room_for_node(session, ply)) return evaluate(pos, beta - 1, beta, stats, session.caches);
  MoveList& list = set_up_ply_list(session, ply);
  if (is_draw(pos)) return 0;

  // Step 2. Transposition table: a bound that decides the zero window ends
  // the node; an upper bound that is nearly deep enough and below beta
  // advises against the null move.
  const uint64_t key = pos.hash_key;
  int32_t stored = beta - 1;
  const int probe = tt_probe(*session.tt, key, stored, beta, ply, depth, list.hash_move);
  if (probe_ends_node(probe)) {
    ++stats.tt_hits;
    if (probe == TT_EXACT) return stored < beta ? beta - 1 : beta;
    return probe == TT_FAIL_LOW ? beta - 1 : beta;
  }

  // Step 2b. Endgame tables, for a position within their reach.
  if (may_probe_tablebases(*session.tb, pos)) {
    int32_t v;
    int tb_bound;
    if (tablebase_verdict(session, pos, key, beta - 1, beta, ply, depth, v, tb_bound))
      return v < beta ? beta - 1 : beta;
  }

  // Step 3. Leaves: at depth 0 only captures (and evasions) are searched.
  if (depth <= 0) return quiesce(beta - 1, beta, ply, NO_STATIC_SCORE, session);
  prefetch_first_child(list, session);

  // Step 4. Futility pruning (depth 1) and razoring (depth 2) after a quiet
  // move: a static score so far below beta that one or two quiet moves will
  // not make it up hands the node to the quiescence search, which only looks
  // at the captures that might.
  if (parent.reducible && depth <= 2) {
    const int32_t e = evaluate(pos, beta - 1, beta, stats, session.caches);
    if (depth == 1 && e + FUTILITY_MARGIN < beta) {
      ++stats.futility_drops;
      return quiesce(beta - 1, beta, ply, e, session);
    }
    if (depth == 2 && e + RAZORING_MARGIN < beta) {
      ++stats.razoring_drops;
      return quiesce(beta - 1, beta, ply, e, session);
    }
  }

  // Step 5. Null move pruning: if passing the move still reaches beta in a
  // reduced search, a real move almost surely will too. Not in check, not
  // twice in a row, and only with enough material on both sides that passing
  // is not the best move (zugzwang).
  if (probe != TT_AVOID_NULL && pos.material[WHITE] > NULL_MOVE_MATERIAL &&
      pos.material[BLACK] > NULL_MOVE_MATERIAL && !parent.null_made && !pos.in_check) {
    ++stats.null_tries;
    make_move_prefetching(session, NULL_MOVE);
    ps.null_made = 1;
    ps.reducible = 1;
    const int32_t v = depth > NULL_MOVE_REDUCTION
                          ? -search_scout(1 - beta, ply + 1, depth - NULL_MOVE_REDUCTION, session)
                          : -quiesce(-beta, 1 - beta, ply + 1, NO_STATIC_SCORE, session);
    ps.null_made = 0;
    take_back(pos);
    if (search_stopped(session)) return 0;
    if (is_losing_mate(v)) ++stats.null_mates;
    if (v >= beta) {
      ++stats.null_cutoffs;
      tt_store(*session.tt, key, ply, depth, BOUND_LOWER, beta, 0);
      return beta;
    }
  }

  // Step 6. Generate and order the moves; none means mate or stalemate.
  generate_moves(list);
  Move m = pick_first_move(ps);
  if (m == 0) return pos.in_check ? ply - MATE_SCORE : 0;

  // Step 7. Late-move reductions: every quiet move may be searched shallower
  // the later it comes; a reduced move that still reaches beta is searched
  // again at full depth before it may cut.
  for (; m != 0; m = pick_later_move(ps)) {
    ++stats.node_count;
    make_move_prefetching(session, m, &ps);
    ps.reducible = reducible_after(m, pos, search);
    int r = 0;
    if (ps.reducible) {
      ++stats.lmr_moves;
      r = late_move_reduction(scout_reductions, depth, list.picked);
      if (r > 0) r = std::min(depth - 1, r + session.role.extra_reduction);
    }
    int32_t v = -search_scout(1 - beta, ply + 1, depth - r - 1, session);
    if (r > 0 && v >= beta) v = -search_scout(1 - beta, ply + 1, depth - 1, session);
    take_back(pos);
    if (search_stopped(session)) return 0;
    if (v >= beta) {
      record_cutoff(session, ps, key, m, v, beta, ply, depth);
      return beta;
    }
  }

  // Step 8. No move reached beta: store the upper bound.
  tt_store(*session.tt, key, ply, depth, BOUND_UPPER, beta - 1, 0);
  return beta - 1;
}
