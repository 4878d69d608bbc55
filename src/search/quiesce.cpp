// Quiescence search: captures, en-passant captures and sound queen
// promotions out of check, every legal move in check.
#include "eval/eval.h"
#include "movegen/see.h"
#include "search/node_setup.h"
#include "search/tt.h"

int32_t quiesce(int32_t alpha, int32_t beta, int ply, int32_t static_score,
                SearchSession& session) {
  SearchState& search = session.search;
  SearchStats& stats = search.stats;
  Position& pos = session.position;

  // Step 1. Entry checks: the clock and input, and the room left in the ply
  // records and the move stack.
  if (poll_search(session)) return 0;
  if (no_room_for_node(session, ply))
    return static_score != NO_STATIC_SCORE ? static_score
                                           : evaluate(pos, alpha, beta, stats, session.caches);

  // Step 2. The list of this ply; a principal variation ends here.
  PlyState& ps = search.ply_states[ply];
  MoveList& list = set_up_ply_list(session, ply);
  ps.pv[ply] = 0;

  // Step 3. Transposition table, probed as a depth-1 node.
  const uint64_t key = pos.hash_key;
  int32_t stored = alpha;
  const int probe = tt_probe(*session.tt, key, stored, beta, ply, 1, list.hash_move);
  if (probe_ends_node(probe)) {
    ++stats.tt_hits;
    if (probe == TT_EXACT) return stored < beta ? stored : beta;
    return probe == TT_FAIL_LOW ? alpha : beta;
  }

  // Step 4. Stand pat: out of check the side to move may decline every
  // capture, so the static score is a lower bound and may cut at once. In
  // check every move is searched and there is no standing pat.
  const bool in_check = pos.in_check != 0;
  int32_t best = alpha;
  Move m;
  if (in_check) {
    generate_moves(list);
    m = pick_first_move(ps);
  } else {
    const int32_t e = static_score != NO_STATIC_SCORE
                          ? static_score
                          : evaluate(pos, alpha, beta, stats, session.caches);
    if (e >= beta) return beta;
    if (e > best) best = e;
    generate_quiescence_moves(list);
    score_quiescence_moves(ps);
    // The captures are few: every child's lines are requested at once.
    for (const ScoredMove* p = list.begin; p < list.end; ++p)
      if (p->score != NO_SCORE) prefetch_caches(usual_keys_after(pos, p->move), session);
    m = pick_next_move(list);
  }

  // Step 5. Moves best first. A capture made with a piece worth more than its
  // victim is skipped when the exchange evaluation says it loses material;
  // taking an equal or more valuable piece never loses, so only those
  // captures pay for the exchange evaluation.
  Move best_move = 0;
  int bound = BOUND_UPPER;
  for (; m != 0; m = pick_later_move(ps)) {
    ++stats.node_count;
    ++stats.quiescence_nodes;
    if (move_promotion(m) == 0 && move_captured(m) < move_piece(m) && see(m, pos) < 0) continue;
    make_move_prefetching(session, m, in_check ? &ps : nullptr);
    const int32_t v = -quiesce(-beta, -best, ply + 1, NO_STATIC_SCORE, session);
    take_back(pos);
    if (search_stopped(session)) return 0;
    if (v > best) {
      if (v >= beta) {
        tt_store(*session.tt, key, ply, 0, BOUND_LOWER, v, m);
        store_killer(m, is_winning_mate(v), ps);
        ++stats.cutoffs;
        stats.cutoff_move_sum += list.picked;
        return beta;
      }
      best = v;
      best_move = m;
      bound = BOUND_EXACT;
    }
  }

  // Step 6. Only nodes in check are stored: they searched every move, so
  // their score means as much as a depth-1 search.
  if (!in_check) return best;
  if (list.count == 0) return ply - MATE_SCORE;
  tt_store(*session.tt, key, ply, 1, bound, best, best_move);
  return best;
}
