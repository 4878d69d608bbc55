// Command-line test modes: perft, divide, the perft suite, the move listing
// and the check-escape and en-passant enumerations.
#pragma once

#include <cstdio>

#include "movegen/movegen.h"
#include "search/session.h"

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
// The suite modes return false when a file could not be opened.
bool perft_suite(const char* input_path, const char* output_path);

bool list_moves(const char* input_path, const char* output_path);
void list_escapes(int depth, int ply, Position& pos, FILE* out);
void list_ep_pushes(int depth, int ply, Position& pos, FILE* out);

// The static evaluation of the position term by term, as the "eval" command
// and test mode show it; with a network in `caches`, also the network's
// name, the instruction set its inference runs on and its own score, and
// "evaluate" is then what the network's evaluation returns.
void print_eval_trace(FILE* out, const Position& pos, const EvalCaches& caches);

// The command-line modes, "--help" and "--version". Returns -1 when argv
// names none (the UCI session then starts), else the exit code: 0 done, 1 a
// file could not be opened, 2 missing or bad arguments (the mode's usage is
// then on standard error). `engine` is the process's engine record, set to
// its start state; the bench searches with it.
constexpr int NOT_A_TEST_MODE = -1;
int run_test_mode(int argc, char** argv, SearchSession& engine);
