// The evaluation's parameters, every number it weighs a position by, in one
// block: the material values, the piece-square values and the weights of the
// positional terms, all in centipawns from white's point of view. They sit
// beneath every layer because the position record keeps the material and
// piece-square sums move by move, and the exchange evaluator and move
// ordering read the same values; the rest is read by the evaluation alone
// (eval/eval.cpp names, term by term, the weights it uses).
#pragma once

#include <cstdint>

// Material by kind: none, pawn, knight, bishop, rook, queen, king. The king's
// value only ranks it above every capture; no side's sum counts it.
constexpr int piece_value[7] = {0, 100, 310, 315, 520, 950, 32767};

// White's piece-square values by kind (kind 0 unused) laid out as a board
// diagram with white at the bottom: rank 8 first, files a to h. Black's are
// the same mirrored (position/tables.cpp builds `piece_square` from them).
// clang-format off
constexpr int32_t white_piece_square[7][64] = {
    {},
    {  // pawn
         0,  0,  0,  0,  0,  0,  0,  0,  // rank 8
         9, 10, 15, 17, 17, 14, 10,  9,  // rank 7
         8,  9, 14, 15, 15, 14,  9,  8,  // rank 6
         7,  9, 13, 19, 19, 13,  9,  7,  // rank 5
         6,  8, 12, 18, 18, 12,  8,  6,  // rank 4
         4,  6,  9, 10, 10,  9,  6,  4,  // rank 3
         8,  7,  7,  6,  6,  7,  7,  8,  // rank 2
         0,  0,  0,  0,  0,  0,  0,  0   // rank 1
    },
    {  // knight
         2,  4,  6,  7,  7,  6,  4,  2,  // rank 8
         4,  6,  9, 10, 10,  9,  6,  4,  // rank 7
         6,  9, 12, 13, 13, 12,  9,  6,  // rank 6
         7, 10, 13, 15, 15, 13, 10,  7,  // rank 5
         7, 10, 13, 15, 15, 13, 10,  7,  // rank 4
         6,  9, 12, 13, 13, 12,  9,  6,  // rank 3
         4,  6,  9, 10, 10,  9,  6,  4,  // rank 2
         2,  4,  6,  7,  7,  6,  4,  2   // rank 1
    },
    {  // bishop
         7,  8,  9, 10, 10,  9,  8,  7,  // rank 8
         8, 11, 12, 13, 13, 12, 11,  8,  // rank 7
         9, 12, 15, 16, 16, 15, 12,  9,  // rank 6
        10, 13, 16, 19, 19, 16, 13, 10,  // rank 5
        10, 13, 16, 19, 19, 16, 13, 10,  // rank 4
         9, 12, 15, 16, 16, 15, 12,  9,  // rank 3
         8, 11, 12, 13, 13, 12, 11,  8,  // rank 2
         7,  8,  9, 10, 10,  9,  8,  7   // rank 1
    },
    {  // rook
        10, 11, 12, 13, 13, 12, 11, 10,  // rank 8
        11, 12, 13, 14, 14, 13, 12, 11,  // rank 7
        12, 13, 14, 15, 15, 14, 13, 12,  // rank 6
        13, 14, 15, 16, 16, 15, 14, 13,  // rank 5
        13, 14, 15, 16, 16, 15, 14, 13,  // rank 4
        12, 13, 14, 15, 15, 14, 13, 12,  // rank 3
        11, 12, 13, 14, 14, 13, 12, 11,  // rank 2
        10, 11, 12, 13, 13, 12, 11, 10   // rank 1
    },
    {  // queen
        11, 12, 13, 14, 14, 13, 12, 11,  // rank 8
        10, 11, 12, 13, 13, 12, 11, 10,  // rank 7
         9, 10, 11, 12, 12, 11, 10,  9,  // rank 6
         8,  9, 10, 11, 11, 10,  9,  8,  // rank 5
         8,  9,  9, 11, 11,  9,  9,  8,  // rank 4
         7,  8,  9, 10, 10,  9,  8,  7,  // rank 3
         6,  7,  8,  9,  9,  8,  7,  6,  // rank 2
         5,  5,  6,  7,  7,  6,  5,  5   // rank 1
    },
    {  // king
         8,  9, 10, 11, 11, 10,  9,  8,  // rank 8
         9, 10, 11, 12, 12, 11, 10,  9,  // rank 7
        10, 11, 12, 13, 13, 12, 11, 10,  // rank 6
        11, 12, 13, 14, 14, 13, 12, 11,  // rank 5
        11, 12, 13, 14, 14, 13, 12, 11,  // rank 4
        10, 11, 12, 13, 13, 12, 11, 10,  // rank 3
         9, 10, 11, 12, 12, 11, 10,  9,  // rank 2
         8,  9, 10, 11, 11, 10,  9,  8   // rank 1
    }};
// clang-format on

// Far outside the caller's window by more than this, the material balance
// alone answers (the lazy exit).
constexpr int32_t LAZY_MARGIN = 315;

// The bare king: driven to the edge, or to the bishop's corner.
constexpr int32_t BARE_KING_EDGE = 16;         // a step of the bare king away from the centre
constexpr int32_t BARE_KING_CENTRE_STEPS = 6;  // the centrality of the four centre squares
constexpr int32_t BN_MATE_BASE = -24;          // bishop and knight against the bare king
constexpr int32_t BN_MATE_CENTRALITY = 4;      // a step of the bare king towards the centre
constexpr int32_t BN_MATE_CORNER = 16;         // a step of the bare king from the bishop's corner

// Rooks.
constexpr int32_t ROOK_OPEN_FILE = 16;      // a rook on a file without pawns
constexpr int32_t ROOK_HALF_OPEN_FILE = 8;  // a rook on a file with only enemy pawns
constexpr int32_t ROOK_BEHIND_PASSER = 10;  // a rook behind a passed pawn of either colour
constexpr int32_t ROOK_ON_WEAK_PAWN = 10;   // a rook above an enemy weak pawn
constexpr int32_t ROOKS_KEPT_APART = 2;     // a piece at home between two back-rank rooks

// Pawns.
constexpr int32_t PASSED_PAWN_RANK = 10;      // a rank a passed pawn has come
constexpr int32_t PASSED_PAWN_BLOCKED = 10;   // an enemy piece on the passer's front square
constexpr int32_t WEAK_PAWN = 15;             // a weak pawn on a file without enemy pawns
constexpr int32_t WEAK_PAWN_FRONT_HELD = 15;  // and an enemy piece on its front square

// Minor pieces and the balance of pieces.
constexpr int32_t BISHOP_PAIR = 10;          // exactly two bishops
constexpr int32_t BISHOP_MOBILITY = 2;       // a square a bishop reaches
constexpr int32_t UNDEVELOPED_MINOR = 10;    // a knight or bishop on its home rank
constexpr int32_t TWO_MINORS_FOR_ROOK = 50;  // two minors against a rook
constexpr int32_t EXCHANGE = 100;            // a rook against one minor

// King shelter, while the enemy has a queen and a rook.
constexpr int32_t SHELTER_PAWN = 5;            // doubled by each own pawn in the zone
constexpr int32_t SHELTER_OPEN_FILE = 10;      // doubled by each zone square on an open file
constexpr int32_t SHELTER_HALF_OPEN_FILE = 5;  // doubled by each zone square the enemy half-opens
constexpr int32_t KING_PLACEMENT = 4;          // times the king's square in the table below

// The king's placement behind its shelter, white's values a1 first; black's
// value on s is white's on s ^ 56. Only the first three ranks are non-zero.
constexpr int32_t white_king_placement[64] = {
    5, 6, 3, 2, 2, 3, 6, 5,  // rank 1
    4, 2, 1, 1, 1, 1, 2, 4,  // rank 2
    1, 0, 0, 0, 0, 0, 0, 1,  // rank 3
};
