// Start-up, the handshake, the session loop, the dispatcher and options.
// Everything here runs on the input thread; "go" hands the search to the
// search thread (frontend/search_thread.h) and the loop goes on reading.
#include "frontend/uci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "diag/diag.h"
#include "eval/eval.h"
#include "frontend/search_lines.h"
#include "frontend/strength.h"
#include "platform/platform.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

constexpr int TEST_MODE_TABLE_MB = 1;  // the command-line modes search with their own or none
constexpr int LINE_SIZE = 2048;        // a line yields at most 2047 characters
constexpr size_t MAX_POSITION_LINE = 64u << 20;  // bound for a whole position line

// The UCI options, declared once: the handshake lines and setoption are
// both served from this table. Each handler gets its own entry, for the
// range it checks against.
struct UciOption {
  const char* name;
  const char* type;          // "spin", "combo", "check", "button" or "string"
  const char* default_text;  // none for a button
  int32_t min, max;          // spin range
  const char* vars;          // combo values
  void (*apply)(Engine& engine, const UciOption& option, const char* value);
};

void apply_hash(Engine& engine, const UciOption& option, const char* value);
void apply_multipv(Engine& engine, const UciOption& option, const char* value);
void apply_fen_export(Engine& engine, const UciOption& option, const char* value);
void apply_chess960(Engine& engine, const UciOption& option, const char* value);
void apply_ponder(Engine& engine, const UciOption& option, const char* value);
void apply_threads(Engine& engine, const UciOption& option, const char* value);
void apply_move_overhead(Engine& engine, const UciOption& option, const char* value);
void apply_slow_mover(Engine& engine, const UciOption& option, const char* value);
void apply_clear_hash(Engine& engine, const UciOption& option, const char* value);
void apply_limit_strength(Engine& engine, const UciOption& option, const char* value);
void apply_uci_elo(Engine& engine, const UciOption& option, const char* value);
void apply_uci_seed(Engine& engine, const UciOption& option, const char* value);
void apply_show_wdl(Engine& engine, const UciOption& option, const char* value);
void apply_use_nnue(Engine& engine, const UciOption& option, const char* value);
void apply_eval_file(Engine& engine, const UciOption& option, const char* value);
void apply_syzygy_path(Engine& engine, const UciOption& option, const char* value);
void apply_syzygy_probe_depth(Engine& engine, const UciOption& option, const char* value);
void apply_syzygy_rule50(Engine& engine, const UciOption& option, const char* value);
void apply_syzygy_probe_limit(Engine& engine, const UciOption& option, const char* value);
void apply_syzygy_verify(Engine& engine, const UciOption& option, const char* value);

constexpr UciOption uci_options[] = {
    {"Hash", "spin", "64", TT_MIN_MB, TT_MAX_MB, nullptr, apply_hash},
    {"MultiPV", "spin", "1", 1, MAX_ROOT_LINES, nullptr, apply_multipv},
    {"FEN_Export", "combo", "Standard", 0, 0, "var Arena var X-FEN var Shredder var Standard",
     apply_fen_export},
    {"UCI_Chess960", "check", "false", 0, 0, nullptr, apply_chess960},
    {"Ponder", "check", "false", 0, 0, nullptr, apply_ponder},
    {"Threads", "spin", "1", 1, MAX_SEARCH_THREADS, nullptr, apply_threads},
    {"Move Overhead", "spin", "60", 0, 5000, nullptr, apply_move_overhead},
    {"Slow Mover", "spin", "100", 10, 1000, nullptr, apply_slow_mover},
    {"Clear Hash", "button", nullptr, 0, 0, nullptr, apply_clear_hash},
    {"UCI_LimitStrength", "check", "false", 0, 0, nullptr, apply_limit_strength},
    {"UCI_Elo", "spin", "1350", MIN_UCI_ELO, MAX_UCI_ELO, nullptr, apply_uci_elo},
    {"UCI_Seed", "spin", "0", 0, MAX_UCI_SEED, nullptr, apply_uci_seed},
    {"UCI_ShowWDL", "check", "false", 0, 0, nullptr, apply_show_wdl},
    {"Use NNUE", "check", "false", 0, 0, nullptr, apply_use_nnue},
    {"EvalFile", "string", ZENTRIK_BUILTIN_NETWORK, 0, 0, nullptr, apply_eval_file},
#ifdef ZENTRIK_TABLEBASES
    {"SyzygyPath", "string", "<empty>", 0, 0, nullptr, apply_syzygy_path},
    {"SyzygyProbeDepth", "spin", "1", 1, 100, nullptr, apply_syzygy_probe_depth},
    {"Syzygy50MoveRule", "check", "true", 0, 0, nullptr, apply_syzygy_rule50},
    {"SyzygyProbeLimit", "spin", "7", 0, 7, nullptr, apply_syzygy_probe_limit},
    {"SyzygyVerify", "check", "true", 0, 0, nullptr, apply_syzygy_verify},
#endif
};

// A spin default as a number, so that the engine's start values can be
// checked against the declared ones.
constexpr int32_t declared_default(const char* name) {
  for (const UciOption& option : uci_options) {
    if (std::string_view(option.name) != name) continue;
    int32_t value = 0;
    for (const char* p = option.default_text; *p; ++p) value = value * 10 + (*p - '0');
    return value;
  }
  return -1;
}
static_assert(declared_default("Move Overhead") == DEFAULT_MOVE_OVERHEAD_MS);
static_assert(declared_default("Slow Mover") == DEFAULT_SLOW_MOVER);
static_assert(declared_default("UCI_Elo") == MIN_UCI_ELO);
static_assert(declared_default("UCI_Seed") == 0);
#ifdef ZENTRIK_TABLEBASES
static_assert(declared_default("SyzygyProbeDepth") == DEFAULT_TABLEBASE_SETTINGS.probe_depth);
static_assert(declared_default("SyzygyProbeLimit") == DEFAULT_TABLEBASE_SETTINGS.probe_limit);
#endif

bool is_button(const UciOption& option) { return std::strcmp(option.type, "button") == 0; }

// A spin value: a number (an optional sign, then digits) within the range;
// anything else leaves the option as it was.
bool read_spin(const char* value, const UciOption& option, int32_t& number) {
  const char* digits = value + (*value == '-' || *value == '+');
  if (*digits < '0' || *digits > '9') return false;
  number = read_number(value);
  return number >= option.min && number <= option.max;
}

void apply_hash(Engine& engine, const UciOption& option, const char* value) {
  int32_t mb;
  if (!read_spin(value, option, mb)) return;
  engine.hash_mb = mb;
  // The running search and its helpers keep their table to the end; the new
  // one takes its place then, before the next command that needs the engine
  // idle.
  if (search_running(engine))
    engine.hash_pending = mb;
  else
    replace_table(engine, mb);
}

void apply_multipv(Engine& engine, const UciOption& option, const char* value) {
  int32_t n;
  if (!read_spin(value, option, n)) return;
  engine.multipv_option = n;
  engine.multipv = n;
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
template <typename Flag>
void apply_check(Flag& flag, const char* value) {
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

// Takes effect at once between searches; set during a search, at the next
// "go", so that the running search keeps its threads.
void apply_threads(Engine& engine, const UciOption& option, const char* value) {
  int32_t n;
  if (!read_spin(value, option, n)) return;
  engine.threads = n;
  if (!search_running(engine)) start_search_threads(engine);
}

void apply_move_overhead(Engine& engine, const UciOption& option, const char* value) {
  int32_t ms;
  if (read_spin(value, option, ms)) engine.move_overhead = ms;
}

void apply_slow_mover(Engine& engine, const UciOption& option, const char* value) {
  int32_t percent;
  if (read_spin(value, option, percent)) engine.slow_mover = percent;
}

// Pressed during a search, the button waits for the search to end: the
// tables stay as the running search uses them.
void apply_clear_hash(Engine& engine, const UciOption&, const char*) {
  if (search_running(engine))
    engine.clear_hash_pending = 1;
  else
    clear_hash(engine);
}

void apply_limit_strength(Engine& engine, const UciOption&, const char* value) {
  apply_check(engine.limit_strength, value);
}

void apply_uci_elo(Engine& engine, const UciOption& option, const char* value) {
  int32_t elo;
  if (read_spin(value, option, elo)) engine.uci_elo = elo;
}

void apply_show_wdl(Engine& engine, const UciOption&, const char* value) {
  apply_check(engine.show_wdl, value);
}

// Read at every "go" (and "eval"): a running search keeps its evaluation.
void apply_use_nnue(Engine& engine, const UciOption&, const char* value) {
  apply_check(engine.use_nnue, value);
}

// A network file is read between searches only: one set during a search
// waits for its end, and the running search keeps the network it has.
void apply_eval_file(Engine& engine, const UciOption&, const char* value) {
  std::snprintf(engine.eval_file, sizeof engine.eval_file, "%s", value);
  if (!search_running(engine))
    load_eval_file(engine);
  else
    engine.eval_file_pending = 1;
}

// A seed takes effect at once, as at "ucinewgame": the game goes on from
// it, whether the interface sets it before or after "ucinewgame".
void apply_uci_seed(Engine& engine, const UciOption& option, const char* value) {
  int32_t seed;
  if (!read_spin(value, option, seed)) return;
  engine.uci_seed = seed;
  start_strength_game(engine, !search_running(engine));
}

// The Syzygy options are in the table only where the build has tablebases
// (Fathom found; never WebAssembly); elsewhere these four stay unused.
// The tables are loaded between searches only: a path set during a search
// waits for its end, and the running search keeps the tables it has.
[[maybe_unused]] void apply_syzygy_path(Engine& engine, const UciOption&, const char* value) {
  std::snprintf(engine.syzygy_path, sizeof engine.syzygy_path, "%s", value);
  if (!search_running(engine))
    load_syzygy_path(engine);
  else
    engine.syzygy_path_pending = 1;
}

// A change reloads the path in use, which is then checked, or not.
[[maybe_unused]] void apply_syzygy_verify(Engine& engine, const UciOption&, const char* value) {
  const int32_t was = engine.syzygy_verify;
  apply_check(engine.syzygy_verify, value);
  if (engine.syzygy_verify == was || std::strcmp(engine.syzygy_path, "<empty>") == 0 ||
      !engine.syzygy_path[0])
    return;
  if (!search_running(engine))
    load_syzygy_path(engine);
  else
    engine.syzygy_path_pending = 1;
}

[[maybe_unused]] void apply_syzygy_probe_depth(Engine& engine, const UciOption& option,
                                               const char* value) {
  int32_t depth;
  if (read_spin(value, option, depth)) engine.syzygy.probe_depth = depth;
}

[[maybe_unused]] void apply_syzygy_rule50(Engine& engine, const UciOption&, const char* value) {
  apply_check(engine.syzygy.rule50, value);
}

[[maybe_unused]] void apply_syzygy_probe_limit(Engine& engine, const UciOption& option,
                                               const char* value) {
  int32_t pieces;
  if (read_spin(value, option, pieces)) engine.syzygy.probe_limit = pieces;
}

// An option name of several words ("Move Overhead") matches word by word,
// each by the keyword rule, and with as many words.
constexpr int MAX_NAME_WORDS = 4;
struct OptionName {
  char words[MAX_NAME_WORDS][WORD_SIZE];
  int count;
};

bool name_matches(const OptionName& given, const char* declared) {
  char word[WORD_SIZE];
  const char* p = declared;
  for (int i = 0; i < given.count; ++i) {
    p = next_word(p, word, WORD_SIZE);
    if (!*word || !word_matches(given.words[i], word)) return false;
  }
  next_word(p, word, WORD_SIZE);
  return !*word;
}

// An option is applied only with a value, a button without one as well. A
// string option takes the whole rest of the line (a folder name may hold
// blanks), the others its first word.
void apply_option(Engine& engine, const OptionName& name, const char* value, const char* text) {
  for (const UciOption& option : uci_options) {
    if (name_matches(name, option.name)) {
      if (std::strcmp(option.type, "string") == 0) {
        if (text) option.apply(engine, option, text);
      } else if (value || is_button(option)) {
        option.apply(engine, option, value);
      }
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
    std::printf("option name %s type %s", option.name, option.type);
    if (option.default_text) std::printf(" default %s", option.default_text);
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
  engine.tt = &engine.table;
  engine.pool = &engine.helpers;
  engine.tb = &engine.tablebases;
  engine.fen_export = NOTATION_STANDARD;
  engine.chess960 = 0;
  engine.ponder_option = 0;
  engine.hash_mb = table_mb;
  engine.debug_mode = 0;
  engine.stop_flag = 1;
  engine.hash_pending = 0;
  engine.multipv = 1;
  engine.multipv_option = 1;
  engine.threads = 1;
  start_search_threads(engine);
  engine.move_overhead = DEFAULT_MOVE_OVERHEAD_MS;
  engine.slow_mover = DEFAULT_SLOW_MOVER;
  engine.limit_strength = 0;
  engine.uci_elo = MIN_UCI_ELO;
  engine.uci_seed = 0;
  seed_strength_choice(engine);
  engine.answer_choice.margin = -1;
  engine.answer_choice.count = 0;
  engine.clear_hash_pending = 0;
  engine.show_wdl = 0;
  engine.syzygy = DEFAULT_TABLEBASE_SETTINGS;
  engine.syzygy_path_pending = 0;
  engine.syzygy_verify = 1;
  std::snprintf(engine.syzygy_path, sizeof engine.syzygy_path, "<empty>");
  engine.use_nnue = 0;
  engine.network = nullptr;
  engine.eval_file_pending = 0;
  std::snprintf(engine.eval_file, sizeof engine.eval_file, "%s", ZENTRIK_BUILTIN_NETWORK);
  engine.reporter = &uci_reporter;
  engine.helper_number = 0;
  engine.limits = SearchLimits{};
  // The main thread's caches, as each helper has its own; taken once.
  if (engine.caches.scores == nullptr && !allocate_eval_caches(engine.caches)) {
    std::fprintf(stderr, "Could not allocate the evaluation caches\n");
    std::exit(1);
  }
  clear_eval_caches(engine.caches);
  engine.caches.network = nullptr;
  init_reduction_tables();
  set_start_position(engine.position);
  // Last: the table's pages then come in the background while nothing else
  // of the start-up competes with them. Set again at the size it has (as
  // the fuzz target does before every session), the table is emptied in
  // place instead: no new pages to fault in.
  if (engine.table.bucket_count == tt_buckets_for_mb(table_mb))
    tt_clear(engine.table);
  else
    replace_table(engine, table_mb);
}

void cmd_setoption(const char* rest, Engine& engine) {
  char word[WORD_SIZE], value[WORD_SIZE];
  const char* p = next_word(rest, word, WORD_SIZE);
  if (!word_matches(word, "name")) return;
  // The name runs up to the word "value"; a name longer than any declared
  // one matches none.
  OptionName name;
  name.count = 0;
  for (;;) {
    p = next_word(p, word, WORD_SIZE);
    if (!*word || word_matches(word, "value")) break;
    if (name.count == MAX_NAME_WORDS) return;
    std::strcpy(name.words[name.count++], word);
  }
  if (name.count == 0) return;
  const char* value_word = nullptr;
  // The text after "value", without the separators around it.
  char text[LINE_SIZE];
  const char* value_text = nullptr;
  if (*word) {
    next_word(p, value, WORD_SIZE);
    if (*value) value_word = value;
    while (*p && is_separator(*p)) ++p;
    size_t n = std::strlen(p);
    while (n > 0 && is_separator(p[n - 1])) --n;
    if (n > 0 && n < sizeof text) {
      std::memcpy(text, p, n);
      text[n] = 0;
      value_text = text;
    }
  }
  apply_option(engine, name, value_word, value_text);
}

bool dispatch_line(const char* line, Engine& engine) {
  char command[WORD_SIZE], word[WORD_SIZE];
  const char* rest = next_word(line, command, WORD_SIZE);
  if (!*command) return true;
  const bool idle = !search_running(engine);

  if (word_matches(command, "stop")) {
    if (!idle) send_signal(engine.signals, SIGNAL_STOP);
  } else if (word_matches(command, "quit")) {
    // The search ends without an answer; the session with it. Lines are
    // served in order, though: a "stop" sent before has its answer.
    const uint32_t sent = engine.signals.events.load(std::memory_order_relaxed);
    if (!idle && (sent & SIGNAL_STOP) == 0) send_signal(engine.signals, SIGNAL_QUIT);
    return false;
  } else if (word_matches(command, "isready")) {
    // Idle, "readyok" also says that the table is in memory, so that the
    // next search starts at full speed; during a search it comes at once.
    if (idle) tt_wait_until_resident();
    OutputLock lock(output_mutex());
    std::printf("readyok\n");
    std::fflush(stdout);
  } else if (word_matches(command, "ucinewgame")) {
    if (!idle) send_signal(engine.signals, SIGNAL_HALT);
    start_strength_game(engine, idle);
  } else if (word_matches(command, "position")) {
    if (idle) cmd_position(rest, engine);
  } else if (word_matches(command, "go")) {
    if (idle) cmd_go(rest, engine);
  } else if (word_matches(command, "ponderhi")) {
    if (!idle) {
      engine.signals.ponderhit_tick.store(precise_tick_count(), std::memory_order_relaxed);
      send_signal(engine.signals, SIGNAL_PONDERHIT);
    }
  } else if (word_matches(command, "debug")) {
    next_word(rest, word, WORD_SIZE);
    if (word_matches(word, "on"))
      engine.debug_mode = 1;
    else if (word_matches(word, "off"))
      engine.debug_mode = 0;
  } else if (word_matches(command, "setoption")) {
    cmd_setoption(rest, engine);
  } else if (word_matches(command, "eval")) {
    // The position is the search's own while it runs.
    if (!idle) return true;
    engine.caches.network = evaluation_network(engine);
    OutputLock lock(output_mutex());
    print_eval_trace(stdout, engine.position, engine.caches);
  } else if (word_matches(command, "print")) {
    OutputLock lock(output_mutex());
    print_board(stdout, idle ? engine.position : engine.root_shown);
    std::fflush(stdout);
  } else if (word_matches(command, "set")) {
    // Changing the position under a running search would corrupt it.
    if (!idle) return true;
    next_word(rest, word, WORD_SIZE);
    if (!*word) return true;
    const Move m = parse_legal_move(word, engine.position);
    if (m == NO_MOVE) return true;
    make_move(engine.position, m);
    keep_history_bounded(engine.position);
  } else if (word_matches(command, "unset")) {
    if (idle) take_back(engine.position);
  }
  return true;
}

bool read_and_dispatch_line(Engine& engine) {
  static char line[LINE_SIZE];
  const int length = read_line(line, LINE_SIZE);
  if (length == 0) {
    // Nobody can send "stop" any more: a search waiting for it answers now.
    if (search_running(engine)) send_signal(engine.signals, SIGNAL_INPUT_END);
    return false;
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
    return dispatch_line(whole.c_str(), engine);
  }
  return dispatch_line(line, engine);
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
  if (const int code = run_test_mode(argc, argv, engine); code != NOT_A_TEST_MODE) return code;
  if (may_be_test_mode) set_engine_defaults(engine, START_TABLE_MB);

  if (!read_line(handshake, LINE_SIZE) || std::strncmp(handshake, "uci", 3) != 0) return 0;
  send_id_and_options();
  while (read_and_dispatch_line(engine)) {
  }
  // After "quit" or the end of input: a running search has been told, and
  // ends (with its answer, unless it was "quit") before the process does.
  end_search_threads(engine);
  return 0;
}
