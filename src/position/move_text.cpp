// Move text in coordinate notation (with the castling spellings chess
// interfaces use) and the board diagram.
#include <cstring>

#include "position/attacks.h"
#include "position/position.h"
#include "position/tables.h"

namespace {

bool is_coordinate(const char* s) {
  return s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8';
}

int colour_on(const Position& pos, int sq) {
  if (pos.pieces[WHITE][0] & square_bb(sq)) return WHITE;
  if (pos.pieces[BLACK][0] & square_bb(sq)) return BLACK;
  return -1;
}

// The castling of side `c` that a king move from `from` to `to` names, 0
// when none: the king onto its own castling rook (king takes rook, as
// Shredder and Chess960 write it) while that right stands, or from e1 or e8
// two squares sideways, which needs no right and no rook here (whether the
// castling is legal is the generator's question).
Move castling_by_king_move(const Position& pos, int c, int from, int to) {
  const CastlingSquares& cs = pos.castling_squares[c];
  if ((pos.castling_info & castling_right[c][0]) && from == cs.king_start && to == cs.kingside_rook)
    return Move(castling_right[c][0]);
  if ((pos.castling_info & castling_right[c][1]) && from == cs.king_start &&
      to == cs.queenside_rook)
    return Move(castling_right[c][1]);
  if (c == WHITE && from == 4 && to == 6) return WHITE_KINGSIDE;
  if (c == WHITE && from == 4 && to == 2) return WHITE_QUEENSIDE;
  if (c == BLACK && from == 60 && to == 62) return BLACK_KINGSIDE;
  if (c == BLACK && from == 60 && to == 58) return BLACK_QUEENSIDE;
  return 0;
}

// The piece a promotion letter names, -1 for a letter that names none.
int promotion_kind(char letter) {
  switch (letter) {
    case 'q':
      return QUEEN;
    case 'r':
      return ROOK;
    case 'b':
      return BISHOP;
    case 'n':
      return KNIGHT;
    default:
      return -1;
  }
}

}  // namespace

Move parse_move(const char* text, const Position& pos) {
  const int c = pos.side_to_move, o = c ^ 1;
  const size_t n = std::strlen(text);
  if (n == 3) {
    if (!std::strcmp(text, "O-O") || !std::strcmp(text, "0-0")) return Move(castling_right[c][0]);
    return NO_MOVE;
  }
  if (n == 5 && (!std::strcmp(text, "O-O-O") || !std::strcmp(text, "0-0-0")))
    return Move(castling_right[c][1]);
  if (n < 4) return NO_MOVE;
  if (!is_coordinate(text) || !is_coordinate(text + 2)) return NO_MOVE;

  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  if (colour_on(pos, from) != c) return NO_MOVE;
  const int piece = pos.board[from];

  const Move castling = piece == KING ? castling_by_king_move(pos, c, from, to) : 0;
  if (castling) return castling;
  if (colour_on(pos, to) == c) return NO_MOVE;
  const int captured = colour_on(pos, to) == o ? pos.board[to] : NONE;

  const int promotion = n >= 5 ? promotion_kind(text[4]) : NONE;
  if (promotion < 0) return NO_MOVE;
  Move m = encode_move(to, from, captured, piece, promotion);

  // A double push carries the ep flag as the generator gives it.
  if (piece == PAWN && (to - from == 16 || from - to == 16)) {
    if (rank_of(to) != double_push_rank[c] || pos.board[to] != NONE) return m;
    if (double_push_allows_en_passant(pos, c, to + pawn_back_step[c])) m |= EP_FLAG;
  }
  return m;
}

void format_move(char* buf, Move m, const Position& pos, int notation) {
  if (is_castling(m)) {
    const int colour = castling_colour(m);
    const int side = castling_side(m);
    if (notation == NOTATION_ARENA) {
      std::strcpy(buf, side == 0 ? "O-O" : "O-O-O");
      return;
    }
    // The colour named by the code, not the side to move: whole lines from
    // the root are printed with the root position.
    const CastlingSquares& cs = pos.castling_squares[colour];
    int from, to;
    if (notation == NOTATION_SHREDDER) {
      from = cs.king_start;
      to = castling_rook(cs, side);
    } else {
      // The king's own square (b1 in a Chess960 start), e1 or e8 in
      // standard chess and whenever no castling square is known.
      from = cs.king_start < 64 ? cs.king_start : (colour == WHITE ? 4 : 60);
      to = king_castle_destination[colour][side];
    }
    std::memcpy(buf, square_names[from], 2);
    std::memcpy(buf + 2, square_names[to], 2);
    buf[4] = ' ';
    buf[5] = '\0';
    return;
  }
  std::memcpy(buf, square_names[move_from(m)], 2);
  std::memcpy(buf + 2, square_names[move_to(m)], 2);
  buf[4] = promotion_letters[move_promotion(m)];
  buf[5] = '\0';
}

void print_board(FILE* out, const Position& pos) {
  char fen[FEN_BUFFER_SIZE];
  write_fen(pos, fen);
  std::fprintf(out, "\n   FEN: %s\n\n", fen);
  std::fprintf(out, "     *------------------------*\n");
  for (int rank = 7; rank >= 0; --rank) {
    std::fprintf(out, "   %d |", rank + 1);
    for (int file = 0; file < 8; ++file) {
      const char letter = piece_letter_on(pos, rank * 8 + file);
      if (letter == 0) {
        std::fputs((file + rank) % 2 == 0 ? ":::" : "   ", out);
      } else if (letter < 'a') {  // white's letters are the upper-case ones
        std::fprintf(out, "<%c>", letter);
      } else {
        std::fprintf(out, "[%c]", letter);
      }
    }
    std::fputs("|", out);
    switch (rank + 1) {
      case 8:
        std::fprintf(out, "  Move #%d (%s)", pos.movenumber,
                     pos.side_to_move == WHITE ? "white" : "black");
        break;
      case 6:
        std::fprintf(out, "  En passant: %s", square_names[pos.ep_square]);
        break;
      case 5:
        std::fputs("  Castling  : ", out);
        for (int colour = 0; colour < 2; ++colour) {
          const CastlingSquares& cs = pos.castling_squares[colour];
          for (int side = 0; side < 2; ++side) {
            if (!(pos.castling_info & castling_right[colour][side])) continue;
            const int rook = castling_rook(cs, side);
            std::fprintf(out, "%s%s ", square_names[cs.king_start], square_names[rook]);
          }
        }
        break;
      case 4:
        std::fprintf(out, "  HM Clock  : %d", pos.halfmove_count);
        break;
      case 3:
        std::fprintf(out, "  Kings     : %s %s", square_names[pos.king_square[WHITE]],
                     square_names[pos.king_square[BLACK]]);
        break;
      case 2:
        std::fprintf(out, "  Material  : %d : %d", pos.material[WHITE], pos.material[BLACK]);
        break;
      case 1:
        std::fprintf(out, "  PoSq      : %d : %d", pos.posq[WHITE], pos.posq[BLACK]);
        break;
      default:
        break;
    }
    std::fputs("\n", out);
  }
  std::fprintf(out, "     *------------------------*\n");
  std::fprintf(out, "       a  b  c  d  e  f  g  h \n");
}
