/*
 * Sets up the engine once for the fuzz targets and compares its move generation with a slower
 * computation. In checked_moves the generator's sorted list must equal that of reference_moves,
 * which takes candidates from the attack tables, makes each on the position and takes it back; the
 * expected quiescence list is then filtered from the same reference. Snapshots let a caller prove
 * that a make and take-back, or a parse, changed nothing. fuzz_init_engine must run before the
 * rest, and failed checks end in fuzz_fail, which aborts. The generated lists share one static
 * buffer, so these functions must not run on two threads at once.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "position/tables.h"
#include "search/records.h"

void fuzz_init_engine() {
  // Targets call this for every input, yet the tables may be built only once: a second build would
  // draw new hash keys under positions that the targets keep between inputs.
  static bool done = false;
  if (done) return;
  done = true;
  init_static_tables();
  init_eval_caches();
  init_reduction_tables();
}

void fuzz_fail(const char* what, const Position* pos, const char* file, int line) {
  std::fprintf(stderr, "\n*** fuzz check failed at %s:%d: %s\n", file, line, what);
  if (pos) {
    // The FEN writer is itself under test: a generous buffer, and only when
    // the board is sane enough to write.
    char fen[256];
    write_fen(*pos, fen);
    std::fprintf(stderr, "*** position: %s\n", fen);
  }
  std::fflush(stderr);
  std::abort();
}

std::string fuzz_text(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void check_position(const Position& pos) {
  // The file and line reported are those of this helper, so the fault text is what tells one
  // broken invariant from another.
  if (const char* fault = position_fault(pos)) fuzz_fail(fault, &pos, __FILE__, __LINE__);
}

// Compares raw bytes, padding included, so both positions must start from zeroed memory, as the
// targets arrange with memset. Undo records beyond history_count are ignored because they may hold
// leftovers of moves taken back.
bool same_position(const Position& a, const Position& b) {
  if (std::memcmp(&a, &b, offsetof(Position, history)) != 0) return false;
  return std::memcmp(a.history, b.history, sizeof(UndoRecord) * size_t(a.history_count)) == 0;
}

namespace {

// Targets before king safety is considered; reference_moves filters them through leaves_king_safe.
// Slider attacks include the first blocker of either colour, and masking with ~own leaves only the
// enemy ones. Castling is handled apart.
Bitboard piece_targets(const Position& pos, int kind, int from, int us) {
  const Bitboard own = pos.pieces[us][0], occ = pos.occupied;
  switch (kind) {
    case KNIGHT:
      return knight_attacks[from] & ~own;
    case BISHOP:
      return bishop_attacks(from, occ) & ~own;
    case ROOK:
      return rook_attacks(from, occ) & ~own;
    case QUEEN:
      return queen_attacks(from, occ) & ~own;
    case KING:
      return king_attacks[from] & ~own;
    default:
      break;
  }
  // Pawns: captures, en passant onto an empty ep square, single and double
  // pushes from the start rank.
  Bitboard targets = pawn_attacks[from][us] & pos.pieces[us ^ 1][0];
  if (pos.ep_square != NO_SQUARE && !(occ & square_bb(pos.ep_square)))
    targets |= pawn_attacks[from][us] & square_bb(pos.ep_square);
  const int one = from + pawn_forward_step[us];
  if (one >= 0 && one < 64 && !(occ & square_bb(one))) {
    targets |= square_bb(one);
    const int start_rank = us == WHITE ? 1 : 6;
    // This can lie off the board: a white pawn on 52 gives one = 60 and two = 68. The rank test
    // below comes first, so square_bb is not asked for such a square.
    const int two = one + pawn_forward_step[us];
    if (rank_of(from) == start_rank && !(occ & square_bb(two))) targets |= square_bb(two);
  }
  return targets;
}

// Makes the move and tells whether the mover's king is safe afterwards.
bool leaves_king_safe(Position& pos, Move m) {
  // Read before the move, since making it passes the turn. The king's square is looked up
  // afterwards, so a king move is judged on its destination.
  const int us = pos.side_to_move;
  make_move(pos, m);
  const bool safe = attackers_to(us ^ 1, pos.king_square[us], pos) == 0;
  take_back(pos);
  return safe;
}

bool castling_allowed(Position& pos, int side) {
  const int us = pos.side_to_move;
  if (!(pos.castling_info & castling_right[us][side]) || pos.in_check) return false;
  const CastlingSquares& cs = pos.castling_squares[us];
  const int king = pos.king_square[us];
  const int rook = castling_rook(cs, side);
  if (king != cs.king_start || rook == NO_SQUARE) return false;
  if (!(pos.pieces[us][ROOK] & square_bb(rook))) return false;
  const int kd = king_castle_destination[us][side], rd = rook_castle_destination[us][side];
  for (int sq = std::min(king, kd); sq <= std::max(king, kd); ++sq)
    if (sq != king && sq != rook && (pos.occupied & square_bb(sq))) return false;
  // The rook's path can be longer than the king's: with the king going from e1 to c1 (4 to 2) and
  // the rook from a1 to d1 (0 to 3), b1 is tested only here.
  for (int sq = std::min(rook, rd); sq <= std::max(rook, rd); ++sq)
    if (sq != king && sq != rook && (pos.occupied & square_bb(sq))) return false;
  // Only the king's squares count for attacks; in the same example b1 may be attacked.
  for (int sq = std::min(king, kd); sq <= std::max(king, kd); ++sq)
    if (attackers_to(us ^ 1, sq, pos)) return false;
  return true;
}

}  // namespace

std::vector<Move> reference_moves(Position& pos) {
  std::vector<Move> moves;
  const int us = pos.side_to_move, them = us ^ 1;
  for (Bitboard b = pos.pieces[us][0]; b; b &= b - 1) {
    const int from = bit_scan(b);
    const int kind = pos.board[from];
    for (Bitboard t = piece_targets(pos, kind, from, us); t; t &= t - 1) {
      const int to = bit_scan(t);
      // An en passant target is empty, so such a capture carries NONE here, and the check against
      // parse_move below holds the parser to the same encoding.
      const int captured = (pos.pieces[them][0] & square_bb(to)) ? pos.board[to] : NONE;
      const bool promotes = kind == PAWN && rank_of(to) == promotion_rank[us];
      for (int promotion : {QUEEN, ROOK, BISHOP, KNIGHT}) {
        Move m = encode_move(to, from, captured, kind, promotes ? promotion : NONE);
        char text[6] = {square_names[from][0],
                        square_names[from][1],
                        square_names[to][0],
                        square_names[to][1],
                        promotes ? promotion_letters[promotion] : '\0',
                        0};
        const Move parsed = parse_move(text, pos);
        // Only the flag bit is borrowed from the parser, and only for a double push; all other
        // bits must agree on their own.
        if (kind == PAWN && (to - from == 16 || from - to == 16)) m |= parsed & EP_FLAG;
        FUZZ_CHECK(parsed == m, &pos);
        if (leaves_king_safe(pos, m)) moves.push_back(m);
        // A promotion runs through all four pieces, while any other move is complete after one
        // pass.
        if (!promotes) break;
      }
    }
  }
  for (int side = 0; side < 2; ++side) {
    // The castling rook may have shielded the king's destination.
    const Move m = Move(castling_right[us][side]);
    // The rules are tested first because leaves_king_safe really makes the move, which needs king
    // and rook in their places.
    if (castling_allowed(pos, side) && leaves_king_safe(pos, m)) moves.push_back(m);
  }
  return moves;
}

namespace {
// Far more room than any position needs, so that an overlong list shows as
// a failed check instead of an overrun.
ScoredMove move_buffer[4096];
}  // namespace

// Copies the moves out, since the next list built in move_buffer overwrites them.
std::vector<Move> generated_moves(Position& pos) {
  MoveList list;
  init_move_list(list, move_buffer, pos);
  generate_moves(list);
  std::vector<Move> moves;
  for (const ScoredMove* e = list.begin; e != list.end; ++e) moves.push_back(e->move);
  FUZZ_CHECK(list.count == int(moves.size()), &pos);
  FUZZ_CHECK(list.count <= MOVE_LIST_ROOM, &pos);
  return moves;
}

std::vector<Move> checked_moves(Position& pos) {
  const std::vector<Move> moves = generated_moves(pos);

  std::vector<Move> sorted = moves, expected = reference_moves(pos);
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  // After sorting, duplicates are neighbours, so a move generated twice is reported as such before
  // the lists are compared.
  FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), &pos);
  FUZZ_CHECK(sorted == expected, &pos);

  // The quiescence list: every pawn push and every capture, nothing else.
  if (!pos.in_check) {
    MoveList q;
    init_move_list(q, move_buffer, pos);
    generate_quiescence_moves(q);
    std::vector<Move> got;
    for (const ScoredMove* e = q.begin; e != q.end; ++e) got.push_back(e->move);
    std::vector<Move> want;
    // Castling is excluded first because its move is a bare right, without piece or capture
    // fields. The pawn test also admits en passant and quiet promotions.
    for (Move m : expected)
      if (!is_castling(m) && (move_captured(m) != 0 || move_piece(m) == PAWN)) want.push_back(m);
    std::sort(got.begin(), got.end());
    // Filtering the sorted reference keeps its order, so only the generator's list needed sorting.
    FUZZ_CHECK(got == want, &pos);
  }
  return moves;
}

void save_position(PositionSnapshot& snapshot, const Position& pos) {
  std::memcpy(snapshot.head, &pos, sizeof snapshot.head);
  snapshot.history.assign(pos.history, pos.history + pos.history_count);
}

bool matches_snapshot(const PositionSnapshot& snapshot, const Position& pos) {
  if (std::memcmp(snapshot.head, &pos, sizeof snapshot.head) != 0) return false;
  if (size_t(pos.history_count) != snapshot.history.size()) return false;
  // An empty vector may return a null data pointer, which memcmp must not be given even for zero
  // bytes.
  return snapshot.history.empty() || std::memcmp(snapshot.history.data(), pos.history,
                                                 sizeof(UndoRecord) * snapshot.history.size()) == 0;
}
