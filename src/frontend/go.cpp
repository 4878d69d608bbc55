// The "go" command: the search limits of the line, then the search, handed
// to the search thread.
#include <cstring>

#include "frontend/commands.h"
#include "frontend/search_thread.h"
#include "frontend/strength.h"
#include "platform/words.h"

namespace {

struct ValueKeyword {
  const char* name;
  int32_t* field;
};

template <size_t N>
const ValueKeyword* find_keyword(const ValueKeyword (&keywords)[N], const char* word) {
  for (const ValueKeyword& keyword : keywords)
    if (word_matches(word, keyword.name)) return &keyword;
  return nullptr;
}

}  // namespace

void cmd_go(const char* rest, Engine& engine) {
  SearchLimits& limits = engine.limits;
  // A fresh set of limits: nothing carries over from an earlier "go".
  std::memset(&limits, 0, sizeof limits);

  // The keywords, tested in a fixed order; each value is the next word, and
  // a keyword repeated takes its last value.
  const ValueKeyword value_keywords[] = {
      {"wtime", &limits.wtime}, {"btime", &limits.btime},         {"winc", &limits.winc},
      {"binc", &limits.binc},   {"movestogo", &limits.movestogo}, {"depth", &limits.depth},
      {"nodes", &limits.nodes}, {"mate", &limits.mate},           {"movetime", &limits.movetime},
  };
  char word[WORD_SIZE];
  const char* p = next_word(rest, word, WORD_SIZE);
  while (*word) {
    if (word_matches(word, "ponder")) {
      limits.ponder = 1;
    } else if (word_matches(word, "infinite")) {
      limits.infinite = 1;
    } else if (const ValueKeyword* keyword = find_keyword(value_keywords, word)) {
      p = next_word(p, word, WORD_SIZE);
      if (!*word) break;
      *keyword->field = read_number(word);
    } else if (word_matches(word, "searchmoves")) {
      // The list ends at the first word that is no move text, which is then
      // read again as a keyword; moves beyond the fourteenth are dropped.
      int count = 0;
      for (;;) {
        p = next_word(p, word, WORD_SIZE);
        if (!*word) break;
        if (parse_move(word, engine.position) == NO_MOVE) break;
        const Move m = parse_legal_move(word, engine.position);
        if (count < MAX_SEARCHMOVES && m != NO_MOVE) limits.searchmoves[count++] = m;
      }
      limits.searchmoves[count] = 0;
      continue;
    }
    p = next_word(p, word, WORD_SIZE);
  }

  // A limited strength is a node count per move (a smaller "nodes" stays)
  // and a choice among several root lines.
  prepare_answer_choice(engine);
  if (engine.limit_strength) {
    const int32_t budget = strength_node_budget(engine.uci_elo);
    if (limits.nodes <= 0 || limits.nodes > budget) limits.nodes = budget;
  }

  start_search_threads(engine);
  set_tablebase_settings(engine.tablebases, engine.syzygy);
  engine.caches.network = evaluation_network(engine);
  start_search(engine);
}
