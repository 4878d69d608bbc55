// The UCI text of what the search reports.
#include "frontend/search_lines.h"

#include <algorithm>
#include <cstdio>

#include "frontend/search_thread.h"
#include "frontend/strength.h"
#include "frontend/wdl_model.h"

namespace {

int pct(uint32_t a, uint32_t b) { return b == 0 ? 0 : int(uint64_t(a) * 100 / b); }

// Moves of a line from the root, each followed by a blank. They are made on
// the way so that each is written for the side that plays it.
void print_line(const Move* line, int limit, Engine& engine) {
  Position& pos = engine.position;
  char text[MOVE_TEXT_SIZE];
  int made = 0;
  for (; made < limit && made < MAX_PLY && line[made] != 0; ++made) {
    format_move(text, line[made], pos, output_notation(engine));
    std::printf("%s ", text);
    make_move(pos, line[made]);
  }
  while (made-- > 0) take_back(pos);
}

// The reporter's callbacks get the session the search runs on: the front
// end installs its reporter in its own engine record only, so that session
// is always the engine record it extends.
Engine& engine_of(SearchSession& session) { return static_cast<Engine&>(session); }

// Each callback writes its lines whole, under the output lock: the input
// thread may answer "isready" meanwhile.
void report_current_move(SearchSession& session, Move m, int number) {
  OutputLock lock(output_mutex());
  print_current_move(engine_of(session), m, number);
}

void report_root_lines(SearchSession& session, const RootLine* lines, int count, uint32_t nodes,
                       int32_t elapsed) {
  Engine& engine = engine_of(session);
  keep_reported_lines(engine, lines, count, nodes, elapsed);
  OutputLock lock(output_mutex());
  print_root_lines(engine, lines, count, nodes, elapsed);
}

void report_progress(SearchSession& session, const SearchProgress& progress) {
  OutputLock lock(output_mutex());
  print_progress(engine_of(session), progress);
}

// The answer tells the input thread first that the search is as good as
// over: a "go" the interface sends as soon as it reads the answer is then
// served once the search thread is done, not ignored.
void report_best_move(SearchSession& session, Move best, Move ponder) {
  Engine& engine = engine_of(session);
  engine.runner.answered.store(true, std::memory_order_release);
  OutputLock lock(output_mutex());
  choose_limited_answer(engine, best, ponder);
  print_best_move(engine, best, ponder);
}

void report_no_legal_move(SearchSession& session) {
  engine_of(session).runner.answered.store(true, std::memory_order_release);
  OutputLock lock(output_mutex());
  std::printf("bestmove 0000\n");
  std::fflush(stdout);
}

// The counters are printed in debug mode only.
void report_statistics(SearchSession& session, const SearchStats& stats) {
  if (!engine_of(session).debug_mode) return;
  OutputLock lock(output_mutex());
  print_statistics(stats);
}

}  // namespace

const SearchReporter uci_reporter = {
    report_current_move, report_root_lines,    report_progress,
    report_best_move,    report_no_legal_move, report_statistics,
};

void print_current_move(Engine& engine, Move m, int number) {
  char text[MOVE_TEXT_SIZE];
  format_move(text, m, engine.position, output_notation(engine));
  std::printf("info currmovenumber %d currmove %s\n", number, text);
  std::fflush(stdout);
}

// With tables in use, every info line that counts nodes also counts the
// tables' hits.
void print_tablebase_hits(const Engine& engine) {
  if (engine.tablebases.largest > 0)
    std::printf("tbhits %llu ", (unsigned long long)tablebase_hits(engine.tablebases));
}

void print_root_lines(Engine& engine, const RootLine* lines, int count, uint32_t nodes,
                      int32_t elapsed) {
  // A limited strength searches more lines than it shows.
  const int32_t shown = engine.multipv_option;
  count = std::min(count, shown);
  for (int k = 0; k < count; ++k) {
    const RootLine& line = lines[k];
    const int32_t s = shown_root_score(engine.tablebases, line.score);
    int limit = MAX_PLY;
    if (is_mate_score(s)) {
      std::printf("info score mate %d ", mate_moves(s));
      limit = mate_plies(s);
    } else {
      std::printf("info score cp %d ", s);
    }
    if (engine.show_wdl) {
      const WdlTriple wdl =
          score_wdl(s, engine.position, engine.tablebases.root, engine.caches.network != nullptr);
      std::printf("wdl %d %d %d ", wdl.win, wdl.draw, wdl.loss);
    }
    std::printf("depth %d nodes %u time %d ", line.iteration, nodes, elapsed);
    print_tablebase_hits(engine);
    if (shown == 1)
      std::printf("pv ");
    else
      std::printf("multipv %d pv ", k + 1);
    print_line(line.pv, limit, engine);
    std::printf("\n");
  }
  std::fflush(stdout);
}

void print_progress(const Engine& engine, const SearchProgress& progress) {
  std::printf("info depth %d time %d nodes %u nps %.0f hashfull %.0f", progress.depth,
              progress.elapsed, progress.nodes, progress.nps, progress.hashfull);
  if (engine.tablebases.largest > 0)
    std::printf(" tbhits %llu", (unsigned long long)tablebase_hits(engine.tablebases));
  std::printf("\n");
  std::fflush(stdout);
}

void print_best_move(Engine& engine, Move best, Move ponder) {
  if (best == 0) {
    // The search always has an answer when a root move exists; should it
    // ever come here without one, the interface still gets its line.
    std::printf("info string ERROR: no best move\nbestmove 0000\n");
    std::fflush(stdout);
    return;
  }
  Position& pos = engine.position;
  char text[MOVE_TEXT_SIZE];
  format_move(text, best, pos, output_notation(engine));
  std::printf("bestmove %s", text);
  if (ponder != 0) {
    // The ponder move is written for the side that replies.
    make_move(pos, best);
    format_move(text, ponder, pos, output_notation(engine));
    take_back(pos);
    std::printf(" ponder %s", text);
  }
  std::printf("\n");
  std::fflush(stdout);
}

void print_statistics(const SearchStats& s) {
  std::printf(
      "info string Transposition Table: [Hits %u (%d%%) | Moves %u (%d%%) | IID calls: %u "
      "(%d%%)]\n",
      s.tt_hits, pct(s.tt_hits, s.node_count), s.tt_moves, pct(s.tt_moves, s.node_count),
      s.iid_calls, pct(s.iid_calls, s.node_count));
  std::printf("info string Evaluation:          [Calls %u | Cache hits %u (%d%%)]\n", s.eval_calls,
              s.eval_cache_hits, pct(s.eval_cache_hits, s.eval_calls));
  std::printf("info string Pawn evaluation:     [Calls %u | Cache hits %u (%d%%)]\n",
              s.pawn_eval_calls, s.pawn_cache_hits, pct(s.pawn_cache_hits, s.pawn_eval_calls));
  std::printf("info string Null move:           [Tries %u | Cutoffs %u (%d%%) | Mate %u (%d%%)]\n",
              s.null_tries, s.null_cutoffs, pct(s.null_cutoffs, s.null_tries), s.null_mates,
              pct(s.null_mates, s.null_tries));
  std::printf(
      "info string Reductions:          [LMR %u (%d%%) | Futility %u (%d%%) | Razoring %u "
      "(%d%%)]\n",
      s.lmr_moves, pct(s.lmr_moves, s.node_count), s.futility_drops,
      pct(s.futility_drops, s.node_count), s.razoring_drops, pct(s.razoring_drops, s.node_count));
  std::printf("info string Quiescence Nodes: %u (%d%%)\n", s.quiescence_nodes,
              pct(s.quiescence_nodes, s.node_count));
  std::printf("info string Cutoff rate:          [%.2f]\n",
              s.cutoffs ? double(s.cutoff_move_sum) / double(s.cutoffs) : 0.0);
  std::fflush(stdout);
}
