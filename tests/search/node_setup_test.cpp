// The node searches' shortcuts around ordering and prefetching: the table
// move handed out before the other moves are scored, the next move found
// ahead of its pick, and the key predicted before a move is made. Each must
// give exactly what the plain way gives.
#include "search/node_setup.h"

#include <vector>

#include "search/search_fixture.h"

namespace {

// Positions with captures that need the exchange evaluation, promotions,
// en passant, castling of both kinds, Chess960 castling and a check.
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "4k3/8/8/3q4/8/8/3R4/3QK3 b - - 0 1",
};

class NodeSetupTest : public SearchTest {
 protected:
  PlyState& ply1() { return engine().search.ply_states[1]; }

  // A fresh, generated ply-1 list with the given table move and killers.
  PlyState& fresh_list(Move hash_move, Move killer, Move mate_killer) {
    PlyState& ps = ply1();
    init_move_list(ps.moves, engine().search.move_stack, pos());
    ps.unscored = 0;
    ps.next_best = nullptr;
    ps.moves.hash_move = hash_move;
    ps.killers[0] = killer;
    ps.killers[1] = 0;
    ps.mate_killers[0] = mate_killer;
    ps.mate_killers[1] = 0;
    generate_moves(ps.moves);
    return ps;
  }

  std::vector<Move> plain_order(Move hash_move, Move killer, Move mate_killer, int& sort_limit) {
    PlyState& ps = fresh_list(hash_move, killer, mate_killer);
    score_moves(ps);
    sort_limit = ps.moves.sort_limit;
    std::vector<Move> order;
    for (Move m = pick_next_move(ps.moves); m != 0; m = pick_next_move(ps.moves))
      order.push_back(m);
    return order;
  }

  // The node searches' way: peeks before every later pick, as they do
  // before every move they make.
  std::vector<Move> search_order(Move hash_move, Move killer, Move mate_killer, int& sort_limit) {
    PlyState& ps = fresh_list(hash_move, killer, mate_killer);
    std::vector<Move> order;
    Move m = pick_first_move(ps);
    while (m != 0) {
      order.push_back(m);
      const Move peeked = peek_next_move(ps);
      m = pick_later_move(ps);
      if (peeked != 0) {
        EXPECT_EQ(peeked, m) << "after " << order.size() << " moves";
      }
    }
    sort_limit = ps.moves.sort_limit;
    return order;
  }

  std::vector<Move> legal_moves() {
    PlyState& ps = fresh_list(0, 0, 0);
    std::vector<Move> moves;
    for (const ScoredMove* p = ps.moves.begin; p < ps.moves.end; ++p) moves.push_back(p->move);
    return moves;
  }
};

}  // namespace

TEST_F(NodeSetupTest, SearchOrderIsThePlainOrderForEveryTableMove) {
  for (const char* fen : POSITIONS) {
    set_fen(fen);
    const std::vector<Move> moves = legal_moves();
    ASSERT_FALSE(moves.empty()) << fen;
    // No table move, one that is not in the list, then each move in turn,
    // with a quiet killer and a mate killer taken from the list.
    std::vector<Move> tables = {0, Move(0x7FFFF)};
    tables.insert(tables.end(), moves.begin(), moves.end());
    const Move killer = moves[moves.size() / 2];
    const Move mate_killer = moves.back();
    for (const Move table : tables) {
      int plain_limit = -1, search_limit = -2;
      const std::vector<Move> plain = plain_order(table, killer, mate_killer, plain_limit);
      const std::vector<Move> searched = search_order(table, killer, mate_killer, search_limit);
      EXPECT_EQ(searched, plain) << fen << " table move " << table;
      EXPECT_EQ(search_limit, plain_limit) << fen << " table move " << table;
      EXPECT_EQ(plain.size(), moves.size()) << fen;
    }
  }
}

TEST_F(NodeSetupTest, TheTableMoveComesWithoutScoringTheRest) {
  set_fen(POSITIONS[1]);
  const Move table = move("e2a6");
  PlyState& ps = fresh_list(table, 0, 0);
  for (ScoredMove* p = ps.moves.begin; p < ps.moves.end; ++p) p->score = 12345;
  EXPECT_EQ(pick_first_move(ps), table);
  EXPECT_EQ(ps.unscored, 1);
  EXPECT_EQ(ps.moves.picked, 1);
  EXPECT_EQ(peek_next_move(ps), Move(0));  // nothing is known yet
  // Untouched until the next pick scores them.
  for (const ScoredMove* p = ps.moves.begin + 1; p < ps.moves.end; ++p) EXPECT_EQ(p->score, 12345);
  pick_later_move(ps);
  EXPECT_EQ(ps.unscored, 0);
  for (const ScoredMove* p = ps.moves.begin + 1; p < ps.moves.end; ++p) EXPECT_NE(p->score, 12345);
}

// The usual key is exact for every move except castling, en-passant
// captures, double pushes and moves that take castling rights; and for the
// null move. The usual pawn key is exact for every move but en-passant
// captures. Positions of a depth-2 walk from each test position.
TEST_F(NodeSetupTest, UsualKeysAreTheKeysAfterTheMoveSaveTheNamedKinds) {
  int exact = 0, other = 0;
  for (const char* fen : POSITIONS) {
    set_fen(fen);
    for (const Move first : legal_moves()) {
      make_move(pos(), first);
      std::vector<Move> replies = legal_moves();
      replies.insert(replies.begin(), first);  // the first move itself, from the root
      take_back(pos());
      for (size_t i = 0; i < replies.size(); ++i) {
        if (i > 0) make_move(pos(), first);
        const Move m = replies[i];
        const ChildKeys predicted = usual_keys_after(pos(), m);
        const int castling = pos().castling_info;
        const int ep = pos().ep_square;
        make_move(pos(), m);
        const bool en_passant = move_piece(m) == PAWN && move_to(m) == ep;
        if (!en_passant) {
          EXPECT_EQ(predicted.pawns, pos().pawn_key) << fen << " move " << m;
        }
        const bool named_kind = is_castling(m) || pos().castling_info != castling ||
                                pos().ep_square != NO_SQUARE || en_passant;
        if (named_kind) {
          ++other;
        } else {
          EXPECT_EQ(predicted.hash, pos().hash_key) << fen << " move " << m;
          ++exact;
        }
        take_back(pos());
        if (!pos().in_check) {
          const ChildKeys predicted_null = usual_keys_after(pos(), NULL_MOVE);
          make_move(pos(), NULL_MOVE);
          EXPECT_EQ(predicted_null.hash, pos().hash_key) << fen << " null move";
          EXPECT_EQ(predicted_null.pawns, pos().pawn_key) << fen << " null move";
          EXPECT_EQ(pos().in_check, 0);
          take_back(pos());
        }
        if (i > 0) take_back(pos());
      }
    }
  }
  EXPECT_GT(exact, 5000);
  EXPECT_GT(other, 100);
}
