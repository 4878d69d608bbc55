// Command-line test modes: perft, divide, the perft suite, the move listing
// and the check-escape and en-passant enumerations.
#pragma once

#include <cstdio>

#include "frontend/engine.h"
#include "movegen/movegen.h"

constexpr int MAX_PERFT_DEPTH = 20;
// The move lists of a tree walk, one ply's after its parent's in one array.
constexpr int DIAG_MOVE_STACK_SIZE = 4096;

struct PerftFrame {
  int32_t all;         // every move generated at this ply
  int32_t quiet;       // "Qsc"
  int32_t captures;    // "Cap", en passant excluded
  int32_t promotions;  // "Pmt", with or without capture
  int32_t castles;     // "0-0"
  int32_t en_passant;  // "E.P"
  int32_t checks;      // "Chk", only for moves that are made
  int32_t movegen_ms;
  int32_t setmove_ms;
  MoveList moves;
};

extern PerftFrame perft_frames[MAX_PERFT_DEPTH];
extern ScoredMove diag_move_stack[DIAG_MOVE_STACK_SIZE];

// out: where the root-move lines go, or nullptr for none.
void perft(int depth, int ply, Position& pos, FILE* out);
void perft_report(int depth, Position& pos);
void divide(int depth, Position& pos);
void perft_suite(const char* input_path, const char* output_path);

void list_moves(const char* input_path, const char* output_path);
void list_escapes(int depth, int ply, Position& pos, FILE* out);
void list_ep_pushes(int depth, int ply, Position& pos, FILE* out);

// The command-line modes; returns 1 when argv named one (it has then run).
// `engine` is the process's engine record, set to its start state; the
// bench searches with it.
int run_test_mode(int argc, char** argv, Engine& engine);
