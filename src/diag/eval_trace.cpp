// The evaluation trace as the "eval" command and test mode print it.
#include "diag/diag.h"
#include "eval/eval.h"

// trace_evaluation does all the computing and fills the trace; the rest only prints it, in
// fixed-width columns so that the values line up under the header.
void print_eval_trace(FILE* out, const Position& pos, const EvalCaches& caches) {
  EvalTrace trace;
  trace_evaluation(pos, caches, trace);
  std::fprintf(out, "%-24s %7s\n", "term", "white");
  for (int i = 0; i < trace.count; ++i)
    std::fprintf(out, "%-24s %7d\n", trace.rows[i].term, trace.rows[i].value);
  std::fprintf(out, "%-24s %7d\n", "total", trace.white_total);
  std::fprintf(out, "%-24s %7d\n", pos.side_to_move == WHITE ? "white to move" : "black to move",
               trace.side_to_move_total);
  // The network pointer is null for a classical evaluation, so its name and score are read only
  // inside this branch.
  if (caches.network != nullptr) {
    std::fprintf(out, "%-24s %s %s\n", "network", caches.network->name, nnue_instruction_set());
    std::fprintf(out, "%-24s %7d\n", "nnue (side to move)", trace.network_score);
  }
  std::fprintf(out, "%-24s %7d\n", "evaluate", trace.evaluation);
  std::fflush(out);
}
