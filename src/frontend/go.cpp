// The "go" command: the search limits of the line, then the search itself.
#include <cstring>

#include "frontend/uci.h"
#include "search/search.h"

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
  engine.stop_flag = 1;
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

  // The search runs to its end here, answer included; the session is idle
  // again after it.
  engine.stop_flag = 0;
  run_search(engine);
  engine.stop_flag = 1;
}
