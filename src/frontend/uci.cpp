// Start-up, the handshake, the session loop, the dispatcher and options.
#include "frontend/uci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/diag.h"
#include "eval/eval.h"
#include "frontend/search_lines.h"
#include "platform/platform.h"
#include "position/tables.h"
#include "search/tt.h"

namespace {

constexpr int TEST_MODE_TABLE_MB = 1;  // the command-line modes search with their own or none
constexpr int LINE_SIZE = 2048;        // a line yields at most 2047 characters
constexpr size_t MAX_POSITION_LINE = 64u << 20;  // bound for a whole position line

void print_table_error() {
  std::printf("info string ERROR: Could not initialise transposition table\n");
  std::fflush(stdout);
}

// The UCI options, declared once: the handshake lines and setoption are
// both served from this table. Each handler gets its own entry, for the
// range it checks against.
struct UciOption {
  const char* name;
  const char* type;  // "spin", "combo" or "check"
  const char* default_text;
  int32_t min, max;  // spin range
  const char* vars;  // combo values
  void (*apply)(Engine& engine, const UciOption& option, const char* value);
};

void apply_hash(Engine& engine, const UciOption& option, const char* value);
void apply_multipv(Engine& engine, const UciOption& option, const char* value);
void apply_fen_export(Engine& engine, const UciOption& option, const char* value);
void apply_chess960(Engine& engine, const UciOption& option, const char* value);
void apply_ponder(Engine& engine, const UciOption& option, const char* value);

constexpr UciOption uci_options[] = {
    {"Hash", "spin", "64", 1, 8192, nullptr, apply_hash},
    {"MultiPV", "spin", "1", 1, 10, nullptr, apply_multipv},
    {"FEN_Export", "combo", "Standard", 0, 0, "var Arena var X-FEN var Shredder var Standard",
     apply_fen_export},
    {"UCI_Chess960", "check", "false", 0, 0, nullptr, apply_chess960},
    {"Ponder", "check", "false", 0, 0, nullptr, apply_ponder},
};

void apply_hash(Engine& engine, const UciOption& option, const char* value) {
  const int32_t mb = read_number(value);
  if (mb < option.min || mb > option.max) return;
  engine.hash_mb = mb;
  if (!tt_allocate(mb)) print_table_error();
}

void apply_multipv(Engine& engine, const UciOption& option, const char* value) {
  const int32_t n = read_number(value);
  if (n >= option.min && n <= option.max) engine.multipv = n;
}

void apply_fen_export(Engine& engine, const UciOption&, const char* value) {
  if (word_matches(value, "X-FEN"))
    engine.fen_export = NOTATION_XFEN;
  else if (word_matches(value, "Standard"))
    engine.fen_export = NOTATION_STANDARD;
  else if (word_matches(value, "Shredder"))
    engine.fen_export = NOTATION_SHREDDER;
  else if (word_matches(value, "Arena"))
    engine.fen_export = NOTATION_ARENA;
}

// A check option takes the words "true" and "false" as they stand; any
// other value leaves the flag as it was.
void apply_check(int32_t& flag, const char* value) {
  if (std::strcmp(value, "true") == 0)
    flag = 1;
  else if (std::strcmp(value, "false") == 0)
    flag = 0;
}

void apply_chess960(Engine& engine, const UciOption&, const char* value) {
  apply_check(engine.chess960, value);
}

// Only tells the interface that "go ponder" is served; the search does not
// read it.
void apply_ponder(Engine& engine, const UciOption&, const char* value) {
  apply_check(engine.ponder_option, value);
}

// The option is applied only with a value: every option needs one.
void apply_option(Engine& engine, const char* name, const char* value) {
  for (const UciOption& option : uci_options) {
    if (word_matches(name, option.name)) {
      if (value) option.apply(engine, option, value);
      return;
    }
  }
}

// A position line is applied whole; every other line may be cut into pieces.
bool is_position_line(const char* line) {
  char word[WORD_SIZE];
  next_word(line, word, WORD_SIZE);
  return word_matches(word, "position");
}

}  // namespace

void send_id_and_options() {
  std::printf("id name Zentrik\n");
  std::printf("id author Ferrandel\n");
  for (const UciOption& option : uci_options) {
    std::printf("option name %s type %s default %s", option.name, option.type, option.default_text);
    if (option.vars)
      std::printf(" %s\n", option.vars);
    else if (std::strcmp(option.type, "spin") == 0)
      std::printf(" min %d max %d\n", option.min, option.max);
    else
      std::printf("\n");
  }
  std::printf("uciok\n");
  std::fflush(stdout);
}

void set_engine_defaults(Engine& engine, int table_mb) {
  engine.fen_export = NOTATION_STANDARD;
  engine.chess960 = 0;
  engine.ponder_option = 0;
  engine.hash_mb = table_mb;
  engine.debug_mode = 0;
  engine.stop_flag = 1;
  engine.multipv = 1;
  engine.reporter = &uci_reporter;
  engine.limits = SearchLimits{};
  init_eval_caches();
  init_reduction_tables();
  set_start_position(engine.position);
  // Last: the table's pages then come in the background while nothing else
  // of the start-up competes with them.
  if (!tt_allocate(table_mb)) print_table_error();
}

void cmd_setoption(const char* rest, Engine& engine) {
  char word[WORD_SIZE], name[WORD_SIZE], value[WORD_SIZE];
  const char* p = next_word(rest, word, WORD_SIZE);
  if (!word_matches(word, "name")) return;
  p = next_word(p, name, WORD_SIZE);
  if (!*name) return;
  p = next_word(p, word, WORD_SIZE);
  const char* value_word = nullptr;
  if (word_matches(word, "value")) {
    next_word(p, value, WORD_SIZE);
    if (*value) value_word = value;
  }
  apply_option(engine, name, value_word);
}

void dispatch_line(const char* line, Engine& engine) {
  char command[WORD_SIZE], word[WORD_SIZE];
  const char* rest = next_word(line, command, WORD_SIZE);
  if (!*command) return;
  const bool idle = engine.stop_flag != 0;

  if (word_matches(command, "stop")) {
    engine.stop_flag = 1;
    engine.limits.ponder = 0;
    engine.limits.infinite = 0;
  } else if (word_matches(command, "quit")) {
    std::fflush(stdout);
    std::exit(0);
  } else if (word_matches(command, "isready")) {
    // Idle, "readyok" also says that the table is in memory, so that the
    // next search starts at full speed; during a search it comes at once.
    if (idle) tt_wait_until_resident();
    std::printf("readyok\n");
    std::fflush(stdout);
  } else if (word_matches(command, "ucinewgame")) {
    engine.stop_flag = 1;
  } else if (word_matches(command, "position")) {
    if (idle) cmd_position(rest, engine);
  } else if (word_matches(command, "go")) {
    if (idle) cmd_go(rest, engine);
  } else if (word_matches(command, "ponderhi")) {
    SearchState& s = engine.search;
    s.ponder_time = s.elapsed;
    s.elapsed = 0;
    s.start_time = int32_t(precise_tick_count());
    engine.limits.ponder = 0;
  } else if (word_matches(command, "debug")) {
    next_word(rest, word, WORD_SIZE);
    if (word_matches(word, "on"))
      engine.debug_mode = 1;
    else if (word_matches(word, "off"))
      engine.debug_mode = 0;
  } else if (word_matches(command, "setoption")) {
    cmd_setoption(rest, engine);
  } else if (word_matches(command, "print")) {
    print_board(stdout, engine.position);
    std::fflush(stdout);
  } else if (word_matches(command, "set")) {
    // Changing the position under a running search would corrupt it.
    if (!idle) return;
    next_word(rest, word, WORD_SIZE);
    if (!*word) return;
    const Move m = parse_legal_move(word, engine.position);
    if (m == NO_MOVE) return;
    make_move(engine.position, m);
    keep_history_bounded(engine.position);
  } else if (word_matches(command, "unset")) {
    if (idle) take_back(engine.position);
  }
}

int read_and_dispatch_line(Engine& engine) {
  // A buffer of this call's own: the call made from inside a search must
  // not overwrite the line that started it.
  char line[LINE_SIZE];
  const int length = read_line(line, LINE_SIZE);
  if (length == 0) {
    // Nobody can send "stop" any more: a search waiting for it answers now.
    if (engine.stop_flag == 0 && (engine.limits.infinite || engine.limits.ponder))
      dispatch_line("stop\n", engine);
    return 0;
  }
  // Where the line ends is told by the bytes read, not by the text: a zero
  // byte in the input ends the text early.
  if (length == LINE_SIZE - 1 && line[length - 1] != '\n' && is_position_line(line)) {
    std::string whole(line);
    char piece[LINE_SIZE];
    for (int n; (n = read_line(piece, LINE_SIZE)) > 0;) {
      if (whole.size() < MAX_POSITION_LINE) whole += piece;
      if (piece[n - 1] == '\n') break;
    }
    dispatch_line(whole.c_str(), engine);
  } else {
    dispatch_line(line, engine);
  }
  return 1;
}

int engine_main(int argc, char** argv) {
  static Engine engine;  // zero-filled
  static char handshake[LINE_SIZE];
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  init_static_tables();

  // The command-line modes need no large table (perft uses none, the node
  // bench sets up its own): they start with a small one, and a session that
  // was not a test mode after all gets the full start state.
  const bool may_be_test_mode = argc > 1;
  set_engine_defaults(engine, may_be_test_mode ? TEST_MODE_TABLE_MB : START_TABLE_MB);
  if (run_test_mode(argc, argv, engine)) return 0;
  if (may_be_test_mode) set_engine_defaults(engine, START_TABLE_MB);

  if (!read_line(handshake, LINE_SIZE) || std::strncmp(handshake, "uci", 3) != 0) return 0;
  set_uci_mode();
  send_id_and_options();
  while (read_and_dispatch_line(engine)) {
  }
  return 0;
}
