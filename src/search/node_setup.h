// Set-up shared by the node searches: where a ply's move list lives, and
// the bounds that keep a line inside the ply records and the move stack.
#pragma once

#include "eval/eval.h"
#include "position/tables.h"
#include "search/node_search.h"
#include "search/ordering.h"
#include "search/time_control.h"
#include "search/tt.h"

// A position has at most 218 legal moves; a node starts only with room for
// a full list and some to spare.
constexpr int MIN_STACK_ROOM = 256;

// The last ply record (63) may be entered but has no child record: a node
// there, or one without room for its list, scores statically.
inline bool no_room_for_node(const SearchSession& session, int ply) {
  const SearchState& search = session.search;
  return ply >= MAX_PLY - 1 ||
         search.move_stack + MOVE_STACK_SIZE - search.ply_states[ply - 1].moves.end <
             MIN_STACK_ROOM;
}

// The list of a ply begins where its parent's list ends (the root list for
// ply 1); a re-entry of the same ply reuses the same place.
inline MoveList& set_up_ply_list(SearchSession& session, int ply) {
  SearchState& search = session.search;
  PlyState& ps = search.ply_states[ply];
  init_move_list(ps.moves, search.ply_states[ply - 1].moves.end, session.position);
  ps.unscored = 0;
  ps.next_best = nullptr;
  return ps.moves;
}

inline bool search_stopped(const SearchSession& session) { return session.stop_flag != 0; }

// tt_hits counts the probe answers that end a node.
inline bool probe_ends_node(int result) {
  return result == TT_EXACT || result == TT_FAIL_LOW || result == TT_FAIL_HIGH;
}

// The keys a child position is found by: in the table and the score cache
// (the hash key), in the pawn cache (the pawn key).
struct ChildKeys {
  uint64_t hash;
  uint64_t pawns;
};

// Starts loading the table bucket, the score-cache entry and the pawn-cache
// entry of the position with these keys, so that they are close by when it
// probes and evaluates.
inline void prefetch_caches(const ChildKeys& keys, const SearchSession& session) {
  tt_prefetch(*session.tt, keys.hash);
  eval_prefetch(keys.hash, keys.pawns, session.caches);
}

// The keys make_move will give the position after m (a null move included).
// The hash key is exact except for castling, en-passant captures, double
// pushes and moves that take castling rights: those change more than the
// pieces, the side and the old en-passant square. The pawn key is exact
// except for en-passant captures.
inline ChildKeys usual_keys_after(const Position& pos, Move m) {
  uint64_t key = pos.hash_key ^ side_key;
  if (pos.ep_square != NO_SQUARE) key ^= ep_key;
  if (m == NULL_MOVE) return {key, pos.pawn_key};
  const int c = pos.side_to_move;
  const int piece = move_piece(m), promotion = move_promotion(m), to = move_to(m);
  const uint64_t from_key = piece_keys[c][piece][move_from(m)];
  const uint64_t to_key = piece_keys[c][promotion ? promotion : piece][to];
  key ^= from_key ^ to_key;
  uint64_t pawns = pos.pawn_key;
  if (piece == PAWN) pawns ^= promotion ? from_key : from_key ^ to_key;
  if (const int captured = move_captured(m)) {
    const uint64_t captured_key = piece_keys[c ^ 1][captured][to];
    key ^= captured_key;
    if (captured == PAWN) pawns ^= captured_key;
  }
  return {key, pawns};
}

// The table move, when there is one, is searched first: its child's lines
// are requested as soon as it is known, ahead of the generation and of any
// pruning search.
inline void prefetch_first_child(const MoveList& list, const SearchSession& session) {
  if (list.hash_move != 0)
    prefetch_caches(usual_keys_after(session.position, list.hash_move), session);
}

// The child of the move the picker hands out after the one being made is
// requested now, so that its lines arrive while this move's subtree is
// searched (see peek_next_move for when that move is known).
inline void prefetch_next_sibling(PlyState& ps, const SearchSession& session) {
  if (const Move next = peek_next_move(ps))
    prefetch_caches(usual_keys_after(session.position, next), session);
}

// make_move with the child's cache lines requested first: the usual keys
// are known before the move is made, so the loads start some hundred
// instructions earlier. With `siblings`, the lines of the move the picker
// will hand out after this one are requested next (prefetch_next_sibling),
// after this child's, which are wanted sooner. When the keys come out
// otherwise, the right lines are requested after the move.
inline void make_move_prefetching(SearchSession& session, Move m, PlyState* siblings = nullptr) {
  Position& pos = session.position;
  const ChildKeys expected = usual_keys_after(pos, m);
  prefetch_caches(expected, session);
  if (siblings != nullptr) prefetch_next_sibling(*siblings, session);
  make_move(pos, m);
  if (pos.hash_key != expected.hash || pos.pawn_key != expected.pawns)
    prefetch_caches({pos.hash_key, pos.pawn_key}, session);
}
