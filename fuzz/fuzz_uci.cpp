// Whole UCI sessions: the input is the byte stream a GUI would send. It is
// cut into the pieces the engine's line reader takes (at most 2047 bytes,
// through a line feed; a position line read whole), made safe to run in one
// process, written into the pipe that stands in for standard input and read
// back by read_and_dispatch_line itself, on this thread as on the input
// thread, while each "go" runs on the search thread. After each line the
// position, the options and the session state are checked, and after each
// "go" (once its search has ended) the position the search left behind and
// the move it answered with.
//
// Made safe and quick: "quit" lines are dropped (they end the process);
// every "go" gets a node limit (100 nodes, or the line's own count up to
// 1000, so that an input can still ask for a deeper search) and is
// followed, while its search may still run, by "isready" and "stop" (which
// releases "go ponder" and "go infinite"); a Hash value that would be
// applied becomes 1..4 MB, a Threads value 1..4 threads.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "frontend/uci.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

constexpr size_t READER_PIECE = 2047;  // the reader's 2048-byte buffer, less its terminator
constexpr size_t MAX_SESSION_BYTES = 1 << 16;
// Most searches are short, so that a session costs a few ms; the line's own
// "nodes" count is kept up to the long limit.
constexpr int32_t SHORT_SEARCH_NODES = 100;
constexpr int32_t LONG_SEARCH_NODES = 1000;

Engine engine;
int input_writer = -1;        // write end of the pipe on standard input
char* output_text = nullptr;  // what the engine printed, in memory
size_t output_size = 0;

// Standard input becomes a pipe this target writes into. Standard output
// becomes a stream in memory: the engine prints and flushes through stdio
// alone, so its lines cost no system call.
void redirect_standard_streams() {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  input_writer = fds[1];
  std::fflush(stdout);
  FILE* memory = open_memstream(&output_text, &output_size);
  if (memory == nullptr) std::abort();
  stdout = memory;
}

// What was printed since the last call; the stream starts again empty.
std::string take_output() {
  std::fflush(stdout);
  std::string text(output_text, output_size);
  std::rewind(stdout);
  return text;
}

void write_input(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(input_writer, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += size_t(n);
  }
}

// The pieces of one read_and_dispatch_line call (or, after a "go", of one
// call each), as the reader will cut them from the stream.
struct Group {
  std::vector<std::string> pieces;
  int calls = 1;
};

size_t next_piece(const std::string& s, size_t at, std::string& piece) {
  size_t end = at;
  while (end < s.size() && end - at < READER_PIECE) {
    if (s[end++] == '\n') break;
  }
  piece = s.substr(at, end - at);
  return end;
}

std::string first_word(const std::string& piece) {
  char word[128];
  next_word(piece.c_str(), word, sizeof word);
  return word;
}

std::vector<Group> cut_like_reader(const std::string& s) {
  std::vector<Group> groups;
  size_t at = 0;
  while (at < s.size()) {
    Group g;
    std::string piece;
    at = next_piece(s, at, piece);
    g.pieces.push_back(piece);
    // A long position line takes the pieces up to the one that ends in a
    // line feed; the bytes decide, whatever zero bytes the text holds.
    if (piece.size() == READER_PIECE && piece.back() != '\n' &&
        word_matches(first_word(piece).c_str(), "position")) {
      while (at < s.size()) {
        at = next_piece(s, at, piece);
        g.pieces.push_back(piece);
        if (piece.back() == '\n') break;
      }
    }
    groups.push_back(g);
  }
  return groups;
}

bool is_command(const Group& g, const char* command) {
  return word_matches(first_word(g.pieces[0]).c_str(), command);
}

// setoption name Hash value N or Threads value N with N in range: the same
// line with 1..4 MB or 1..4 threads (a few helpers reach every shared path
// of the parallel search; hundreds, each with caches of its own, would only
// fill the memory).
bool bound_setoption(Group& g) {
  const char* p = g.pieces[0].c_str();
  char word[128], name[128], value[128];
  p = next_word(p, word, sizeof word);
  p = next_word(p, word, sizeof word);
  if (!word_matches(word, "name")) return false;
  p = next_word(p, name, sizeof name);
  const bool hash = word_matches(name, "Hash");
  if (!hash && !word_matches(name, "Threads")) return false;
  p = next_word(p, word, sizeof word);
  if (!word_matches(word, "value")) return false;
  next_word(p, value, sizeof value);
  const int32_t n = read_number(value);
  if (n < 1 || n > (hash ? 8192 : MAX_SEARCH_THREADS)) return false;
  g.pieces = {"setoption name " + std::string(hash ? "Hash" : "Threads") + " value " +
              std::to_string(1 + n % 4) + "\n"};
  return true;
}

// The node count of the line's last "nodes" word, or 0.
int32_t own_node_count(const char* line) {
  char word[128];
  int32_t count = 0;
  for (const char* p = next_word(line, word, sizeof word); *word;) {
    const bool nodes = word_matches(word, "nodes");
    p = next_word(p, word, sizeof word);
    if (nodes && *word) count = read_number(word);
  }
  return count;
}

void bound_go(Group& g) {
  std::string line = g.pieces[0].c_str();  // the text the dispatcher sees
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.size() > 1900) line.resize(1900);
  const int32_t own = own_node_count(line.c_str());
  const int32_t nodes = own >= 1 && own <= LONG_SEARCH_NODES ? own : SHORT_SEARCH_NODES;
  // Twice: a first "nodes" may be taken as the value of a keyword that ends
  // the line.
  const std::string bound = " nodes " + std::to_string(nodes);
  g.pieces = {line + bound + bound + "\n", "isready\n", "stop\n"};
}

void check_options() {
  FUZZ_CHECK(engine.multipv >= 1 && engine.multipv <= 10, nullptr);
  FUZZ_CHECK(engine.fen_export >= 0 && engine.fen_export <= 3, nullptr);
  FUZZ_CHECK(engine.hash_mb >= 1 && engine.hash_mb <= 8192, nullptr);
  FUZZ_CHECK(engine.debug_mode == 0 || engine.debug_mode == 1, nullptr);
  FUZZ_CHECK(engine.move_overhead >= 0 && engine.move_overhead <= 5000, nullptr);
  FUZZ_CHECK(engine.slow_mover >= 10 && engine.slow_mover <= 1000, nullptr);
  FUZZ_CHECK(engine.limit_strength == 0 || engine.limit_strength == 1, nullptr);
  FUZZ_CHECK(engine.uci_elo >= MIN_UCI_ELO && engine.uci_elo <= MAX_UCI_ELO, nullptr);
  FUZZ_CHECK(engine.threads >= 1 && engine.threads <= 4, nullptr);
  FUZZ_CHECK(engine.clear_hash_pending == 0, nullptr);
  FUZZ_CHECK(engine.stop_flag == 1, nullptr);
}

std::string move_text(Move m, const Position& pos) {
  char text[8];
  format_move(text, m, pos, output_notation(engine));
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every principal variation printed from the root is a sequence of legal
// moves.
void check_pv(const std::string& line, Position& pos) {
  const size_t at = line.find(" pv ");
  if (at == std::string::npos) return;
  std::vector<std::string> words;
  size_t p = at + 4;
  while (p < line.size()) {
    const size_t end = std::min(line.find(' ', p), line.size());
    if (end > p) words.push_back(line.substr(p, end - p));
    p = end + 1;
  }
  static ScoredMove buffer[512];
  int made = 0;
  for (const std::string& word : words) {
    MoveList list;
    init_move_list(list, buffer, pos);
    generate_moves(list);
    Move found = NO_MOVE;
    for (const ScoredMove* e = list.begin; e != list.end; ++e)
      if (move_text(e->move, pos) == word) found = e->move;
    FUZZ_CHECK(found != NO_MOVE, &pos);
    make_move(pos, found);
    ++made;
  }
  while (made-- > 0) take_back(pos);
}

// The answer of a search: one "bestmove" line naming a legal move (and a
// legal ponder move after it), or "bestmove 0000" without legal moves; also
// when no iteration finished, and never the error line.
void check_answer(const std::string& out, Position& pos) {
  std::vector<std::string> best_lines;
  size_t at = 0;
  bool error_line = false;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.rfind("bestmove ", 0) == 0) best_lines.push_back(line);
    if (line == "info string ERROR: no best move") error_line = true;
    if (line.rfind("info score ", 0) == 0) check_pv(line, pos);
    at = end + 1;
  }
  const std::vector<Move> legal = checked_moves(pos);
  FUZZ_CHECK(!error_line, &pos);
  FUZZ_CHECK(best_lines.size() == 1, &pos);
  char best[16] = "", ponder[16] = "";
  const int fields = std::sscanf(best_lines[0].c_str(), "bestmove %15s ponder %15s", best, ponder);
  FUZZ_CHECK(fields >= 1, &pos);
  if (legal.empty()) {
    FUZZ_CHECK(std::strcmp(best, "0000") == 0, &pos);
    return;
  }
  Move chosen = NO_MOVE;
  for (Move m : legal)
    if (move_text(m, pos) == best) chosen = m;
  FUZZ_CHECK(chosen != NO_MOVE, &pos);
  const Move* listed = engine.limits.searchmoves;
  if (listed[0] != 0) FUZZ_CHECK(std::find(listed, listed + 15, chosen) != listed + 15, &pos);
  if (fields == 2) {
    make_move(pos, chosen);
    bool found = false;
    // The root's list was checked against the reference; the generator's
    // own list suffices one ply on.
    for (Move m : generated_moves(pos)) found = found || move_text(m, pos) == ponder;
    take_back(pos);
    FUZZ_CHECK(found, &pos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  redirect_standard_streams();
  fuzz_init_engine();
  set_engine_defaults(engine, 1);
  // libFuzzer ends the process with exit(): the search thread must be gone
  // before the engine record's destructor, or destroying the condition
  // variable it waits on never returns.
  std::atexit([] { end_search_threads(engine); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_SESSION_BYTES) return 0;
  set_engine_defaults(engine, 1);
  take_output();
  // A last line without its line feed would leave the reader waiting for
  // the rest, as it waits for a GUI that has not finished its line.
  std::string stream(reinterpret_cast<const char*>(data), size);
  if (!stream.empty() && stream.back() != '\n') stream += '\n';
  for (Group& g : cut_like_reader(stream)) {
    const bool go = is_command(g, "go");
    if (is_command(g, "quit")) continue;
    if (go) {
      bound_go(g);
      g.calls = int(g.pieces.size());
    }
    if (is_command(g, "setoption")) bound_setoption(g);

    PositionSnapshot before;
    save_position(before, engine.position);
    std::string bytes;
    for (const std::string& piece : g.pieces) bytes += piece;
    write_input(bytes);
    for (int i = 0; i < g.calls; ++i) read_and_dispatch_line(engine);
    wait_for_search(engine);

    check_options();
    check_position(engine.position);
    const std::string out = take_output();
    if (go) {
      FUZZ_CHECK(matches_snapshot(before, engine.position), &engine.position);
      check_answer(out, engine.position);
    }
  }
  return 0;
}
