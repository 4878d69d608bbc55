// Syzygy tablebases through the Fathom library.
//
// The library maps every table file it finds under the folders it is given
// and trusts what it reads: a damaged file can make it read past the end of
// its mapping, and a file it cannot map ends the process. So the library is
// never shown the user's folders. The loader checks every file first (a
// regular file, a complete table's size, the header of its kind, readable
// at both ends) and links those that pass into a folder of its own, which
// it hands to the library: a table that fails is left out, with a note
// naming it. Damage inside a file only its checksum shows: with
// SyzygyVerify on, a thread of the check reads every file through once and
// a table is probed only when it, and every table its probes reach, has
// passed. Beside that, every call into the library runs under a guard that
// survives a fault inside it (a file changed after the check): the table
// is left out and the probe counts as failed.
//
// The build of the library Debian ships takes no lock when a table is first
// used, so two threads must never be the first to probe one table: the
// loader (or the check) probes each table once itself, before any search
// may. After that the win/draw/loss probe only reads and is safe from every
// thread. The root probe is not, and only the main thread makes it.
#include "search/tablebase.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "position/position.h"
#include "search/cityhash.h"
#include "search/tt.h"

#ifdef ZENTRIK_TABLEBASES
#include <tbprobe.h>

#include <filesystem>
#include <system_error>
#ifdef _WIN32
#include <process.h>
#define zentrik_getpid _getpid
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#define zentrik_getpid getpid
#endif
#ifdef _WIN32
#include <windows.h>

// After windows.h, which it needs.
#include <malloc.h>
#include <psapi.h>
#else
#include <csignal>
#include <fstream>
#endif
#endif

namespace {

void update_probe_pieces(TablebaseState& tb) {
  tb.probe_pieces = std::min(tb.largest, int(tb.settings.probe_limit));
}

// Score of an outcome for the side to move, the fifty-move rule applied
// as set.
[[maybe_unused]] int32_t outcome_score(const TablebaseState& tb, int outcome) {
  switch (outcome) {
    case TB_OUTCOME_WIN:
      return TB_WIN_SCORE;
    case TB_OUTCOME_CURSED_WIN:
      return tb.settings.rule50 ? TB_CURSED_SCORE : TB_WIN_SCORE;
    case TB_OUTCOME_BLESSED_LOSS:
      return tb.settings.rule50 ? -TB_CURSED_SCORE : -TB_WIN_SCORE;
    case TB_OUTCOME_LOSS:
      return -TB_WIN_SCORE;
    default:
      return 0;
  }
}

}  // namespace

void set_tablebase_settings(TablebaseState& tb, const TablebaseSettings& s) {
  tb.settings = s;
  update_probe_pieces(tb);
}

int32_t shown_root_score(const TablebaseState& tb, int32_t score) {
  if (!tb.root.ranked || is_mate_score(score)) return score;
  return tb.root.score;
}

void keep_ranked_root_moves(const TablebaseState& tb, MoveList& root) {
  if (!tb.root.ranked) return;
  ScoredMove* kept = root.begin;
  const Move* kept_end = tb.kept_moves + tb.kept_count;
  for (ScoredMove* p = root.begin; p < root.end; ++p)
    if (std::find(tb.kept_moves, kept_end, p->move) != kept_end) *kept++ = *p;
  // Never an empty list: a root with moves keeps at least one.
  if (kept == root.begin) return;
  root.end = kept;
  root.count = int32_t(kept - root.begin);
  root.sort_limit = root.count;
}

#ifndef ZENTRIK_TABLEBASES

bool tablebases_available() { return false; }
TablebaseLoad load_tablebases(TablebaseState&, const char*, void (*)(const char*)) {
  return {0, 0, 0};
}
void unload_tablebases(TablebaseState&) {}
void start_tablebase_check(TablebaseState&) {}
void stop_tablebase_check(TablebaseState&) {}
std::string table_file_fault(const std::string&, bool, const std::atomic<bool>*) {
  return "this build reads no tables";
}
bool probe_tablebase_node(TablebaseState&, const Position&, int, int32_t&, int&) { return false; }
void rank_root_moves(TablebaseState& tb, Position&, MoveList&) { tb.root.ranked = 0; }

#else

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char PATH_SEPARATOR = ';';
#else
constexpr char PATH_SEPARATOR = ':';
#endif
constexpr int MAX_TABLE_PIECES = 7;
constexpr uint32_t WDL_MAGIC = 0x5d23e871;
constexpr uint32_t DTZ_MAGIC = 0xa50c66d7;

// Fathom keeps its tables in statics of its own: one set for the whole
// process, whatever the number of engines in it. This record is the one
// place that knows which engine's set the library holds (the engine whose
// folder of links it was given last), so that loading a set into another
// engine first empties the previous one's state, and so that the links of
// the set in use are removed when the process ends.
struct FathomLibrary {
  TablebaseState* owner = nullptr;
  bool exit_cleanup_registered = false;
};
FathomLibrary fathom;

Bitboard side_pieces(const Position& pos, int colour, int kind) { return pos.pieces[colour][kind]; }

Bitboard kind_both(const Position& pos, int kind) {
  return side_pieces(pos, WHITE, kind) | side_pieces(pos, BLACK, kind);
}

unsigned wdl_probe(const Position& pos) {
  return tb_probe_wdl(
      pos.pieces[WHITE][0], pos.pieces[BLACK][0], kind_both(pos, KING), kind_both(pos, QUEEN),
      kind_both(pos, ROOK), kind_both(pos, BISHOP), kind_both(pos, KNIGHT), kind_both(pos, PAWN), 0,
      0, pos.ep_square == NO_SQUARE ? 0 : unsigned(pos.ep_square), pos.side_to_move == WHITE);
}

// Every table name the library looks for, in its own spelling: the white
// side the one with more pieces (or, with as many, the stronger set), the
// pieces of a side strongest first. `kinds` indexes "QRBNP".
void add_sides(std::vector<std::string>& names, int white, int black) {
  const char* letters = "QRBNP";
  std::vector<int> w(white), b(black);
  // Non-increasing strength within a side: indices non-decreasing.
  auto next = [](std::vector<int>& v) {
    for (int i = int(v.size()) - 1; i >= 0; --i) {
      if (v[i] < 4) {
        ++v[i];
        for (size_t j = i + 1; j < v.size(); ++j) v[j] = v[i];
        return true;
      }
    }
    return false;
  };
  std::fill(w.begin(), w.end(), 0);
  do {
    std::fill(b.begin(), b.end(), 0);
    do {
      if (white == black && b < w) continue;
      std::string name = "K";
      for (int i : w) name += letters[i];
      name += "vK";
      for (int i : b) name += letters[i];
      names.push_back(name);
    } while (next(b));
  } while (next(w));
}

std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (int total = 1; total <= MAX_TABLE_PIECES - 2; ++total)
    for (int black = 0; black * 2 <= total; ++black) add_sides(names, total - black, black);
  return names;
}

// The least size a table's header allows: the header itself, then the
// block-size and data-block sections of every sub-table, whose lengths it
// states (only the index sections, a few hundred bytes, are left out, as
// their length needs the table's position count). The library reads every
// one of those sections where the header says they are without looking at
// the file's end, so a shorter file would be read past its end. 0 when the
// header itself does not fit in `head`.
uint64_t least_table_size(const std::vector<unsigned char>& head, const std::string& name,
                          bool dtz) {
  const size_t v = name.find('v');
  const int pieces = int(name.size()) - 1;
  const bool white_pawns = name.find('P') < v, black_pawns = name.find('P', v) != name.npos;
  const bool has_pawns = white_pawns || black_pawns;
  const bool both_pawns = white_pawns && black_pawns;
  const bool split = !dtz && (head[4] & 1) != 0;
  const int sub_tables = has_pawns ? 4 : 1;
  size_t at = 5;
  bool fits = true;
  auto byte = [&](size_t i) -> uint64_t {
    if (i >= head.size()) {
      fits = false;
      return 0;
    }
    return head[i];
  };
  auto u16 = [&](size_t i) { return byte(i) | byte(i + 1) << 8; };
  auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
  at += size_t(sub_tables) * (pieces + 1 + (both_pawns ? 1 : 0));
  at += at & 1;
  uint64_t sections = 0;
  uint64_t flags[4] = {0, 0, 0, 0};
  auto pairs = [&](uint64_t& flag) {
    flag = byte(at);
    if (flag & 0x80) {
      at += 2;
      return;
    }
    const uint64_t block_size = byte(at + 1), real_blocks = u32(at + 4);
    const uint64_t blocks = real_blocks + byte(at + 3);
    const uint64_t lengths = byte(at + 8) - byte(at + 9) + 1;
    if (block_size > 32 || lengths > 64) fits = false;
    const uint64_t symbols = u16(at + 10 + 2 * lengths);
    at += 12 + 2 * lengths + 3 * symbols + (symbols & 1);
    sections += 2 * blocks + (fits ? real_blocks << block_size : 0);
  };
  for (int t = 0; t < sub_tables && fits; ++t) {
    pairs(flags[t]);
    uint64_t other;
    if (split) pairs(other);
  }
  if (dtz) {
    for (int t = 0; t < sub_tables && fits; ++t) {
      if (!(flags[t] & 2)) continue;
      if (!(flags[t] & 16)) {
        for (int i = 0; i < 4; ++i) at += 1 + byte(at);
      } else {
        at += at & 1;
        for (int i = 0; i < 4; ++i) at += 2 + 2 * u16(at);
      }
    }
    at += at & 1;
  }
  return fits ? at + sections : 0;
}

// Why a file cannot be trusted, or an empty string when it can.
std::string check_file(const fs::path& file, const std::string& name, bool dtz) {
  const uint32_t magic = dtz ? DTZ_MAGIC : WDL_MAGIC;
  const bool has_pawns = name.find('P') != std::string::npos;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::is_regular_file(status)) return "it is not a regular file";
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return "its size cannot be read";
  // Every complete table is a whole number of 64-byte blocks and a 16-byte
  // checksum.
  if (size % 64 != 16 || size < 80)
    return "its size (" + std::to_string(size) + " bytes) is not that of a complete table";
  std::FILE* f = std::fopen(file.string().c_str(), "rb");
  if (!f) return "it cannot be opened";
  // The header (some kilobytes at most) and the last bytes.
  std::vector<unsigned char> head(size_t(std::min<uintmax_t>(size, 1 << 20)));
  unsigned char tail[16];
  const bool read = std::fread(head.data(), 1, head.size(), f) == head.size() &&
                    std::fseek(f, long(size - sizeof tail), SEEK_SET) == 0 &&
                    std::fread(tail, 1, sizeof tail, f) == sizeof tail;
  std::fclose(f);
  if (!read) return "it cannot be read to its end";
  const uint32_t found = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                         uint32_t(head[3]) << 24;
  if (found != magic) return "its header is not that of this kind of table";
  if (((head[4] & 2) != 0) != has_pawns) return "its header does not match its pieces";
  const uint64_t least = least_table_size(head, name, dtz);
  if (least == 0) return "its header is damaged";
  if (least > size)
    return "it is shorter (" + std::to_string(size) + " bytes) than its header says (at least " +
           std::to_string(least) + " bytes)";
  return "";
}

// Whether the file's contents match the checksum it ends with; a reason
// when not.
std::string checksum_fault(const fs::path& file, const std::atomic<bool>* stop) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return "its size cannot be read";
  std::FILE* f = std::fopen(file.string().c_str(), "rb");
  if (!f) return "it cannot be opened";
  Hash128 sum;
  unsigned char tail[16];
  const bool read = table_checksum(f, size - sizeof tail, stop, sum) &&
                    std::fread(tail, 1, sizeof tail, f) == sizeof tail;
  std::fclose(f);
  if (stop && stop->load()) return "its check was stopped";
  if (!read) return "it cannot be read to its end";
  uint64_t low = 0, high = 0;
  for (int i = 7; i >= 0; --i) low = low << 8 | tail[i];
  for (int i = 15; i >= 8; --i) high = high << 8 | tail[i];
  if (low != sum.low || high != sum.high) return "its checksum does not match its contents";
  return "";
}

// Links (or, where the file system allows no link, copies) a checked file
// into the library's folder.
bool link_file(const fs::path& file, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(fs::absolute(file, ec), link, ec);
  if (!ec) return true;
  ec.clear();
  fs::create_hard_link(file, link, ec);
  return !ec;
}

// The library's tb_init, with its standard error silenced where it is our
// process's: Debian's build reports every table it unmaps there, as if
// unmapping had failed.
bool init_library(const char* path) {
#ifdef _WIN32
  return tb_init(path);
#else
  std::fflush(stderr);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) dup2(null, 2);
  const bool ok = tb_init(path);
  if (saved >= 0 && null >= 0) dup2(saved, 2);
  if (null >= 0) close(null);
  if (saved >= 0) close(saved);
  return ok;
#endif
}

void remove_link_folder(TablebaseState& tb) {
  if (!tb.link_folder[0]) return;
  std::error_code ec;
  fs::remove_all(fs::path(tb.link_folder), ec);
  tb.link_folder[0] = 0;
}

void end_check(TablebaseState& tb) {
  tb.check.stop = true;
  if (tb.check.thread.joinable()) tb.check.thread.join();
  tb.check.stop = false;
}

// At exit the check ends and the links go; the mappings end with the
// process, and a search thread may still be reading them.
void remove_links_at_exit() {
  if (!fathom.owner) return;
  end_check(*fathom.owner);
  remove_link_folder(*fathom.owner);
}

// An engine's state once the library holds no tables of its.
void clear_loaded_state(TablebaseState& tb) {
  end_check(tb);
  tb.largest = 0;
  update_probe_pieces(tb);
  tb.root.ranked = 0;
  tb.table_count = 0;
  std::fill(std::begin(tb.slot_table), std::end(tb.slot_table), int16_t(0));
  tb.sources.clear();
  remove_link_folder(tb);
}

// A position of the table's material (white as named), legal, white to
// move; false when none was found.
bool table_position(const std::string& name, Position& pos) {
  char board[64];
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (char c : name) seed = (seed ^ uint8_t(c)) * 0x100000001B3ull;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::memset(board, 0, sizeof board);
    bool black = false, placed = true;
    for (char c : name) {
      if (c == 'v') {
        black = true;
        continue;
      }
      int sq = -1;
      for (int tries = 0; tries < 64 && sq < 0; ++tries) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const int s = int(seed % 64);
        if (board[s] || (c == 'P' && (s < 8 || s >= 56))) continue;
        sq = s;
      }
      if (sq < 0) {
        placed = false;
        break;
      }
      board[sq] = black ? char(c - 'A' + 'a') : c;
    }
    if (!placed) continue;
    char fen[FEN_BUFFER_SIZE];
    std::strcpy(write_placement(board, fen), " w - - 0 1");
    int consumed = 0;
    if (!read_fen(pos, fen, &consumed) || !validate_position(pos)) continue;
    // No capture for the side to move, so that the probe reads this table
    // alone, and some move, so that it is no mate or stalemate.
    ScoredMove moves[MAX_TB_ROOT_MOVES];
    MoveList list;
    init_move_list(list, moves, pos);
    generate_moves(list);
    if (list.count > 0 && std::none_of(list.begin, list.end, [](const ScoredMove& e) {
          return move_captured(e.move) != 0 || move_promotion(e.move) != 0;
        }))
      return true;
  }
  return false;
}

// The piece counts of both sides in one number, three bits for each kind
// of each side (queens to pawns, white then black). 0: bare kings.
constexpr int MATERIAL_KINDS[5] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
constexpr const char* MATERIAL_LETTERS = "QRBNP";

uint32_t material_of(const Position& pos, bool flipped) {
  uint32_t key = 0;
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 5; ++i)
      key |= uint32_t(pop_count(pos.pieces[side][MATERIAL_KINDS[i]]))
             << (15 * (side ^ int(flipped)) + 3 * i);
  return key;
}

uint32_t material_of(const std::string& name) {
  uint32_t key = 0;
  int side = 0;
  for (char c : name) {
    if (c == 'v') side = 1;
    const char* letter = std::strchr(MATERIAL_LETTERS, c);
    if (letter && c) key += 1u << (15 * side + 3 * int(letter - MATERIAL_LETTERS));
  }
  return key;
}

uint32_t flipped_material(uint32_t key) { return (key >> 15) | (key & 0x7fff) << 15; }

uint32_t material_slot(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - 11); }
static_assert(TB_MATERIAL_SLOTS == 1 << 11);

// The table of a material, either way round; -1 for none.
int table_of(const TablebaseState& tb, uint32_t key) {
  for (uint32_t slot = material_slot(key);; slot = (slot + 1) % TB_MATERIAL_SLOTS) {
    if (tb.slot_table[slot] == 0) return -1;
    if (tb.slot_material[slot] == key) return tb.slot_table[slot] - 1;
  }
}

void add_material(TablebaseState& tb, uint32_t key, int index) {
  uint32_t slot = material_slot(key);
  while (tb.slot_table[slot] != 0) {
    if (tb.slot_material[slot] == key) return;
    slot = (slot + 1) % TB_MATERIAL_SLOTS;
  }
  tb.slot_material[slot] = key;
  tb.slot_table[slot] = int16_t(index + 1);
}

// What the search may probe of the position's table (TB_USE_ bits).
uint8_t usable_of(const TablebaseState& tb, const Position& pos) {
  const uint32_t key = material_of(pos, false);
  // Bare kings are a draw the library knows without a table.
  if (key == 0) return TB_USE_WDL;
  const int t = table_of(tb, key);
  return t < 0 ? 0 : tb.tables[t].usable.load(std::memory_order_acquire);
}

// Calls `visit` with the material of every table a probe of `key` can
// reach in one capture: a piece of either side taken, or taken by a pawn
// that promotes.
template <typename Visit>
void for_each_capture(uint32_t key, Visit visit) {
  auto count = [&](int side, int i) { return (key >> (15 * side + 3 * i)) & 7; };
  auto bit = [](int side, int i) { return 1u << (15 * side + 3 * i); };
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 5; ++i) {
      if (!count(side, i)) continue;
      const uint32_t taken = key - bit(side, i);
      visit(taken);
      // The other side's pawn took it and promoted.
      if (count(1 - side, 4))
        for (int promoted = 0; promoted < 4; ++promoted)
          visit(taken - bit(1 - side, 4) + bit(1 - side, promoted));
    }
}

// Marks what the search may probe: a table whose files are sound, when
// every table its probes reach in the set is usable or gone (a probe that
// reaches a gone table fails cleanly). Fewest pieces first, so that what a
// table reaches is decided before it. Under the state's lock.
void publish_usable(TablebaseState& tb) {
  for (int t = 0; t < tb.table_count; ++t) {
    TablebaseTable& table = tb.tables[t];
    bool ok = table.wdl.load() == TB_FILE_SOUND;
    if (ok)
      for_each_capture(table.material, [&](uint32_t child) {
        const int c = child == 0 ? -1 : table_of(tb, child);
        if (c >= 0 && c != t && !(tb.tables[c].usable.load() & TB_USE_WDL) &&
            tb.tables[c].wdl.load() != TB_FILE_GONE)
          ok = false;
      });
    uint8_t use = 0;
    if (ok) use = TB_USE_WDL | (table.dtz.load() == TB_FILE_SOUND ? TB_USE_DTZ : 0);
    table.usable.store(use, std::memory_order_release);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A fault survived inside the library abandons its call, and with it what
// the call had allocated (a table's setup): leaks the leak checker is told
// of.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfathom\nleak:init_table\n"; }
#endif

// The fault guard. A fault inside the library while this thread has the
// guard armed returns to the guard's call instead: the call counts as
// failed. The jump point and the flag are each thread's own; the handler
// it replaces belongs to the whole process (signal actions are
// process-wide), so the one record FaultHandlers keeps it, installed while
// a set is loaded.
struct FaultGuard {
  // GCC's and Clang's own setjmp: three words saved, where the C library's
  // saves every register and the signal mask's flag.
  void* jump[5];
  volatile int armed;
  const void* volatile address;  // where the last caught fault read
  volatile int signal;           // which fault (SIGBUS or SIGSEGV; 0 on Windows)
  // A damaged table can send the library's setup into a recursion that
  // runs out of stack: the handler then needs room of its own, made on
  // the thread's first guarded call (and, on Windows, the stack overflow
  // needs resetting after the jump).
  bool room_made;
  volatile int overflowed;
};
thread_local FaultGuard fault_guard;
constexpr size_t FAULT_HANDLER_STACK = 64 * 1024;

#ifdef _WIN32
struct FaultHandlers {
  void* handler = nullptr;
};
FaultHandlers fault_handlers;

[[noreturn]] void fault_landing() { __builtin_longjmp(fault_guard.jump, 1); }

// An access violation, a failed read of a mapped file's page or a stack
// overflow, on a thread with the guard armed, resumes at fault_landing
// (outside the handler: the system may hold a lock of its own while the
// handler runs), which returns to the guard's call; anything else is left
// to the other handlers.
LONG CALLBACK guard_filter(EXCEPTION_POINTERS* e) {
  const DWORD code = e->ExceptionRecord->ExceptionCode;
  if ((code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_IN_PAGE_ERROR &&
       code != EXCEPTION_STACK_OVERFLOW) ||
      !fault_guard.armed)
    return EXCEPTION_CONTINUE_SEARCH;
  fault_guard.armed = 0;
  fault_guard.signal = 0;
  fault_guard.overflowed = code == EXCEPTION_STACK_OVERFLOW;
  fault_guard.address =
      e->ExceptionRecord->NumberParameters >= 2
          ? reinterpret_cast<const void*>(e->ExceptionRecord->ExceptionInformation[1])
          : nullptr;
  // On the stack below the guard's frame (the library's frames, now
  // abandoned), aligned as at a function's entry.
  const DWORD64 guard_frame = reinterpret_cast<DWORD64>(fault_guard.jump[2]);
  e->ContextRecord->Rsp = ((guard_frame - 256) & ~DWORD64(15)) - 8;
  e->ContextRecord->Rip = reinterpret_cast<DWORD64>(&fault_landing);
  return EXCEPTION_CONTINUE_EXECUTION;
}

void install_fault_guard() {
  if (!fault_handlers.handler)
    fault_handlers.handler = AddVectoredExceptionHandler(1, guard_filter);
}
void remove_fault_guard() {
  if (fault_handlers.handler) RemoveVectoredExceptionHandler(fault_handlers.handler);
  fault_handlers.handler = nullptr;
}

#define ZENTRIK_GUARD_SET(jump) __builtin_setjmp(jump)
std::string fault_name() {
  return fault_guard.overflowed ? "a stack overflow" : "an access violation";
}

void make_handler_room(FaultGuard& guard) {
  guard.room_made = true;
  ULONG size = FAULT_HANDLER_STACK;
  SetThreadStackGuarantee(&size);
}

// After the jump out of a stack overflow, the stack's guard page again.
void after_fault(FaultGuard& guard) {
  if (guard.overflowed) _resetstkoflw();
  guard.overflowed = 0;
}

// The name of the file mapped where a fault read; "" when none is known.
std::string faulting_file(const void* address) {
  char path[MAX_PATH];
  MEMORY_BASIC_INFORMATION info;
  if (!address || !VirtualQuery(address, &info, sizeof info) || info.Type != MEM_MAPPED) return "";
  const DWORD n =
      K32GetMappedFileNameA(GetCurrentProcess(), const_cast<void*>(address), path, sizeof path);
  if (n == 0) return "";
  const std::string text(path, n);
  return text.substr(text.find_last_of("\\/") + 1);
}

#else
struct FaultHandlers {
  bool installed = false;
  struct sigaction previous_bus, previous_segv;
};
FaultHandlers fault_handlers;

void guard_handler(int signal, siginfo_t* info, void*) {
  FaultGuard& guard = fault_guard;
  // A fault (not a signal sent) on a thread with the guard armed.
  if (guard.armed && info->si_code > 0) {
    guard.armed = 0;
    guard.address = info->si_addr;
    guard.signal = signal;
    __builtin_longjmp(guard.jump, 1);
  }
  // Anything else goes to the action this one replaced, now and from now
  // on: a fault returns to its instruction and faults again under it, a
  // signal sent is sent again.
  sigaction(signal, signal == SIGBUS ? &fault_handlers.previous_bus : &fault_handlers.previous_segv,
            nullptr);
  if (info->si_code <= 0) raise(signal);
}

void install_fault_guard() {
  if (fault_handlers.installed) return;
  struct sigaction action = {};
  action.sa_sigaction = guard_handler;
  // No mask while it runs: leaving it by the jump then leaves the thread's
  // mask as it was.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &fault_handlers.previous_bus);
  sigaction(SIGSEGV, &action, &fault_handlers.previous_segv);
  fault_handlers.installed = true;
}

void remove_fault_guard() {
  if (!fault_handlers.installed) return;
  sigaction(SIGBUS, &fault_handlers.previous_bus, nullptr);
  sigaction(SIGSEGV, &fault_handlers.previous_segv, nullptr);
  fault_handlers.installed = false;
}

#define ZENTRIK_GUARD_SET(jump) __builtin_setjmp(jump)
std::string fault_name() { return fault_guard.signal == SIGBUS ? "SIGBUS" : "SIGSEGV"; }

// The thread's own stack for the handler, unless it has one already (a
// sanitizer's); unmapped when the thread ends.
struct HandlerStack {
  void* memory = nullptr;
  ~HandlerStack() {
    if (!memory) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, FAULT_HANDLER_STACK);
  }
};
thread_local HandlerStack handler_stack;

void make_handler_room(FaultGuard& guard) {
  guard.room_made = true;
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  void* memory = mmap(nullptr, FAULT_HANDLER_STACK, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t room = {};
  room.ss_sp = memory;
  room.ss_size = FAULT_HANDLER_STACK;
  if (sigaltstack(&room, nullptr) == 0)
    handler_stack.memory = memory;
  else
    munmap(memory, FAULT_HANDLER_STACK);
}

void after_fault(FaultGuard&) {}

// The name of the file mapped where a fault read; "" when none is known.
std::string faulting_file(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    unsigned long long begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &begin, &end) != 2 || at < begin || at >= end)
      continue;
    const size_t slash = line.rfind('/');
    return slash == std::string::npos ? "" : line.substr(slash + 1);
  }
  return "";
}
#endif

// Runs `call` (a call into the library) under the guard: false when it
// faulted. The jump point lives in this frame, which outlives the call.
#define GUARDED(call)                               \
  [&]() -> bool {                                   \
    FaultGuard& guard = fault_guard;                \
    if (!guard.room_made) make_handler_room(guard); \
    if (ZENTRIK_GUARD_SET(guard.jump) != 0) {       \
      after_fault(guard);                           \
      return false;                                 \
    }                                               \
    guard.armed = 1;                                \
    call;                                           \
    guard.armed = 0;                                \
    return true;                                    \
  }()

// A fault inside the library: the file it read in (or, when that is not
// known, the probed table's WDL file) is left out with a line, once, and
// so is every table whose probes reach it.
void table_faulted(TablebaseState& tb, uint32_t probed) {
  const std::string file = faulting_file(fault_guard.address);
  int t = -1, kind = 0;
  if (file.size() > 5) {
    t = table_of(tb, material_of(file.substr(0, file.size() - 5)));
    kind = file.substr(file.size() - 5) == ".rtbz" ? 1 : 0;
    if (t >= 0 && file.substr(0, file.size() - 5) != tb.tables[t].name) t = -1;
  }
  if (t < 0) {
    t = table_of(tb, probed);
    kind = 0;
  }
  if (t < 0) return;
  std::atomic<uint8_t>& status = kind == 0 ? tb.tables[t].wdl : tb.tables[t].dtz;
  if (status.exchange(TB_FILE_BROKEN) == TB_FILE_BROKEN) return;
  {
    std::lock_guard<std::mutex> lock(tb.usable_mutex);
    publish_usable(tb);
  }
  if (tb.note)
    tb.note(("Syzygy table " + tb.sources[2 * t + kind] + " left out: reading it faulted (" +
             fault_name() + "): it is damaged, or changed since it was loaded")
                .c_str());
}

// The first probe of a table, which sets it up in the library: its WDL
// file's status afterwards. A table with no position to probe (none found)
// counts as sound. `quiet`: no line when the library cannot read it.
void set_up_table(TablebaseState& tb, int t, Position& pos, bool quiet) {
  TablebaseTable& table = tb.tables[t];
  unsigned result = TB_RESULT_FAILED;
  if (!table_position(table.name, pos)) {
    table.wdl = TB_FILE_SOUND;
    return;
  }
  if (!GUARDED(result = wdl_probe(pos))) {
    table_faulted(tb, table.material);
    return;
  }
  if (result != TB_RESULT_FAILED) {
    table.wdl = TB_FILE_SOUND;
    return;
  }
  table.wdl = TB_FILE_GONE;
  if (tb.note && !quiet)
    tb.note(
        ("Syzygy table " + tb.sources[2 * t] + " left out: the library could not read it").c_str());
}

// The check's thread: every file's checksum, fewest pieces first; a table
// becomes usable as soon as it and what its probes reach have passed.
void check_tables(TablebaseState* state) {
  TablebaseState& tb = *state;
  const std::unique_ptr<Position> setup = std::make_unique<Position>();
  int checked = 0, damaged = 0;
  for (int t = 0; t < tb.table_count; ++t) {
    TablebaseTable& table = tb.tables[t];
    for (int kind = 0; kind < 2; ++kind) {
      if (tb.check.stop) return;
      std::atomic<uint8_t>& status = kind == 0 ? table.wdl : table.dtz;
      if (status != TB_FILE_PENDING) continue;
      const fs::path link =
          fs::path(tb.link_folder) / (table.name + std::string(kind ? ".rtbz" : ".rtbw"));
      std::error_code ec;
      // Without its win/draw/loss table a distance table is of no use.
      if (kind == 1 && table.wdl == TB_FILE_GONE) {
        fs::remove(link, ec);
        status = TB_FILE_GONE;
        continue;
      }
      const std::string why = checksum_fault(tb.sources[2 * t + kind], &tb.check.stop);
      if (tb.check.stop) return;
      ++checked;
      if (why.empty()) {
        if (kind == 1) status = TB_FILE_SOUND;
        continue;
      }
      ++damaged;
      // Gone before the library read it: its probes fail cleanly.
      fs::remove(link, ec);
      status = TB_FILE_GONE;
      if (tb.note)
        tb.note(("Syzygy table " + tb.sources[2 * t + kind] + " left out: " + why).c_str());
    }
    // A damaged table's first probe too is made here, not by a search
    // thread: the library then marks it as missing.
    const bool damaged_wdl = table.wdl == TB_FILE_GONE;
    set_up_table(tb, t, *setup, damaged_wdl);
    if (damaged_wdl) table.wdl = TB_FILE_GONE;
    std::lock_guard<std::mutex> lock(tb.usable_mutex);
    publish_usable(tb);
  }
  if (tb.note)
    tb.note(("Syzygy checksums: " + std::to_string(checked) + " files checked, " +
             std::to_string(damaged) + " damaged")
                .c_str());
}

}  // namespace

bool tablebases_available() { return true; }

void unload_tablebases(TablebaseState& tb) {
  end_check(tb);
  if (fathom.owner == &tb) {
    init_library("");
    remove_fault_guard();
    fathom.owner = nullptr;
  }
  clear_loaded_state(tb);
}

void start_tablebase_check(TablebaseState& tb) {
  end_check(tb);
  if (!tb.verify || tb.table_count == 0 || fathom.owner != &tb) return;
  try {
    tb.check.thread = std::thread(check_tables, &tb);
  } catch (const std::system_error&) {
    // No thread: the check is made here, before the next search.
    check_tables(&tb);
  }
}

void stop_tablebase_check(TablebaseState& tb) { end_check(tb); }

std::string table_file_fault(const std::string& path, bool checksum,
                             const std::atomic<bool>* stop) {
  const fs::path file(path);
  const std::string stem = file.stem().string(), extension = file.extension().string();
  const std::vector<std::string> names = table_names();
  if ((extension != ".rtbw" && extension != ".rtbz") ||
      std::find(names.begin(), names.end(), stem) == names.end())
    return "its name is not that of a table";
  const std::string why = check_file(file, stem, extension == ".rtbz");
  if (!why.empty() || !checksum) return why;
  return checksum_fault(file, stop);
}

TablebaseLoad load_tablebases(TablebaseState& tb, const char* path,
                              void (*note)(const char* text)) {
  if (!fathom.exit_cleanup_registered) std::atexit(remove_links_at_exit);
  fathom.exit_cleanup_registered = true;
  unload_tablebases(tb);
  tb.note = note;
  TablebaseLoad load = {0, 0, 0};
  std::vector<fs::path> folders;
  const std::string text = path ? path : "";
  if (text.empty() || text == "<empty>") return load;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(PATH_SEPARATOR, start);
    if (end == std::string::npos) end = text.size();
    const std::string folder = text.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      note(("Syzygy folder " + folder + " left out: it is not a folder that can be read").c_str());
      continue;
    }
    folders.push_back(folder);
  }
  if (folders.empty()) return load;

  // The library holds one set: another engine's goes.
  if (fathom.owner) unload_tablebases(*fathom.owner);
  // A folder of the name this process would use may be left by an earlier
  // process of the same number that ended without its cleanup: it is
  // removed, or, where that fails (its files still open), the next name is
  // tried.
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  fs::path link_folder;
  bool made = false;
  for (int attempt = 0; attempt < 16 && !ec && !made; ++attempt) {
    link_folder = temp / ("zentrik-syzygy-" + std::to_string(zentrik_getpid()) + "-" +
                          std::to_string(reinterpret_cast<uintptr_t>(&tb) % 100000) + "-" +
                          std::to_string(++tb.link_folders_made));
    std::error_code stale;
    fs::remove_all(link_folder, stale);
    made = fs::create_directories(link_folder, stale) && !stale;
  }
  if (ec || !made || link_folder.string().size() >= sizeof tb.link_folder) {
    note("Syzygy tables not loaded: no folder for the table links could be made");
    return load;
  }
  std::snprintf(tb.link_folder, sizeof tb.link_folder, "%s", link_folder.string().c_str());
  std::vector<std::string> wdl_names;
  auto add_table = [&](const std::string& name, const fs::path& file) {
    TablebaseTable& table = tb.tables[tb.table_count];
    std::snprintf(table.name, sizeof table.name, "%s", name.c_str());
    table.material = material_of(name);
    table.wdl = tb.verify ? TB_FILE_PENDING : TB_FILE_SOUND;
    table.dtz = TB_FILE_GONE;
    table.usable = 0;
    add_material(tb, table.material, tb.table_count);
    add_material(tb, flipped_material(table.material), tb.table_count);
    tb.sources.push_back(file.string());
    tb.sources.push_back("");
    ++tb.table_count;
    wdl_names.push_back(name);
  };
  for (const std::string& name : table_names()) {
    for (int kind = 0; kind < 2; ++kind) {
      const std::string file_name = name + (kind == 0 ? ".rtbw" : ".rtbz");
      // Without its win/draw/loss table a distance table is of no use.
      if (kind == 1 && (wdl_names.empty() || wdl_names.back() != name)) break;
      for (const fs::path& folder : folders) {
        const fs::path file = folder / file_name;
        std::error_code missing;
        if (!fs::exists(fs::symlink_status(file, missing)) || missing) continue;
        const std::string why = check_file(file, name, kind == 1);
        if (!why.empty()) {
          note(("Syzygy table " + file.string() + " left out: " + why).c_str());
          continue;
        }
        if (!link_file(file, link_folder / file_name)) {
          note(("Syzygy table " + file.string() + " left out: it cannot be linked").c_str());
          continue;
        }
        if (kind == 0) add_table(name, file);
        if (kind == 1) {
          ++load.dtz_tables;
          tb.tables[tb.table_count - 1].dtz = tb.verify ? TB_FILE_PENDING : TB_FILE_SOUND;
          tb.sources.back() = file.string();
        }
        break;
      }
    }
  }
  if (wdl_names.empty()) {
    clear_loaded_state(tb);
    return load;
  }
  fathom.owner = &tb;
  if (!init_library(tb.link_folder)) {
    note("Syzygy tables not loaded: the library refused them");
    unload_tablebases(tb);
    return {0, 0, 0};
  }
  install_fault_guard();
  if (tb.verify) {
    // The check sets each table up once it has passed.
    load.wdl_tables = tb.table_count;
  } else {
    // The first probe of each table sets it up; made here, on one thread.
    const std::unique_ptr<Position> setup = std::make_unique<Position>();
    for (int t = 0; t < tb.table_count; ++t) {
      set_up_table(tb, t, *setup, false);
      if (tb.tables[t].wdl == TB_FILE_SOUND) ++load.wdl_tables;
    }
    publish_usable(tb);
  }
  tb.largest = int(TB_LARGEST);
  load.largest = tb.largest;
  update_probe_pieces(tb);
  return load;
}

bool probe_tablebase_node(TablebaseState& tb, const Position& pos, int depth, int32_t& score,
                          int& bound) {
  if (depth < tb.settings.probe_depth || pos.castling_info != 0 || pos.halfmove_count != 0)
    return false;
  if (!(usable_of(tb, pos) & TB_USE_WDL)) return false;
  unsigned result = TB_RESULT_FAILED;
  if (!GUARDED(result = wdl_probe(pos))) {
    table_faulted(tb, material_of(pos, false));
    return false;
  }
  if (result == TB_RESULT_FAILED) return false;
  tb.hits.fetch_add(1, std::memory_order_relaxed);
  score = outcome_score(tb, int(result));
  bound = score > 0 ? BOUND_LOWER : score < 0 ? BOUND_UPPER : BOUND_EXACT;
  if (score == TB_CURSED_SCORE || score == -TB_CURSED_SCORE) bound = BOUND_EXACT;
  return true;
}

void rank_root_moves(TablebaseState& tb, Position& pos, MoveList& root) {
  tb.root.ranked = 0;
  tb.kept_count = 0;
  if (!may_probe_tablebases(tb, pos) || pos.castling_info != 0 || root.count == 0) return;
  const uint8_t use = usable_of(tb, pos);
  if (!(use & TB_USE_WDL)) return;
  // Each root move's outcome and distance to zeroing, found by squares and
  // promotion; without the distance tables, the outcome alone.
  struct Ranked {
    Move move;
    int outcome;
    unsigned dtz;
  };
  Ranked ranked[MAX_TB_ROOT_MOVES];
  int count = 0;
  auto add = [&](int from, int to, unsigned promotes, int outcome, unsigned dtz) {
    static constexpr int promotion_kind[5] = {0, QUEEN, ROOK, BISHOP, KNIGHT};
    const int promotion = promotion_kind[std::min(promotes, 4u)];
    if (!tb.settings.rule50)
      outcome = outcome > TB_OUTCOME_DRAW   ? TB_OUTCOME_WIN
                : outcome < TB_OUTCOME_DRAW ? TB_OUTCOME_LOSS
                                            : TB_OUTCOME_DRAW;
    for (const ScoredMove* p = root.begin; p < root.end; ++p) {
      const Move m = p->move;
      if (!is_castling(m) && move_from(m) == from && move_to(m) == to &&
          move_promotion(m) == promotion) {
        if (count < MAX_TB_ROOT_MOVES) ranked[count++] = {m, outcome, dtz};
        return;
      }
    }
  };
  const Bitboard white = pos.pieces[WHITE][0], black = pos.pieces[BLACK][0];
  const Bitboard kings = kind_both(pos, KING), queens = kind_both(pos, QUEEN);
  const Bitboard rooks = kind_both(pos, ROOK), bishops = kind_both(pos, BISHOP);
  const Bitboard knights = kind_both(pos, KNIGHT), pawns = kind_both(pos, PAWN);
  const unsigned rule50 = unsigned(pos.halfmove_count);
  const unsigned ep = pos.ep_square == NO_SQUARE ? 0 : unsigned(pos.ep_square);
  const bool turn = pos.side_to_move == WHITE;
  unsigned results[TB_MAX_MOVES];
  unsigned r = TB_RESULT_FAILED;
  // Without a usable distance table, by outcome only.
  if ((use & TB_USE_DTZ) &&
      !GUARDED(r = tb_probe_root(white, black, kings, queens, rooks, bishops, knights, pawns,
                                 rule50, 0, ep, turn, results))) {
    table_faulted(tb, material_of(pos, false));
    return;
  }
  if (r == TB_RESULT_CHECKMATE || r == TB_RESULT_STALEMATE) return;
  if (r != TB_RESULT_FAILED) {
    for (unsigned i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED; ++i)
      add(int(TB_GET_FROM(results[i])), int(TB_GET_TO(results[i])), TB_GET_PROMOTES(results[i]),
          int(TB_GET_WDL(results[i])), TB_GET_DTZ(results[i]));
  } else {
    // The library's answer for every move, ranked by outcome only.
    static_assert(sizeof(TbRootMoves) <= TB_ROOT_PROBE_SPACE);
    TbRootMoves& moves = *new (tb.root_probe_space) TbRootMoves;
    bool answered = false;
    if (!GUARDED(answered = tb_probe_root_wdl(white, black, kings, queens, rooks, bishops, knights,
                                              pawns, rule50, 0, ep, turn, true, &moves))) {
      table_faulted(tb, material_of(pos, false));
      return;
    }
    if (!answered) return;
    for (unsigned i = 0; i < moves.size && i < TB_MAX_MOVES; ++i) {
      const int rank = moves.moves[i].tbRank;
      const int outcome = rank >= 1000   ? TB_OUTCOME_WIN
                          : rank > 0     ? TB_OUTCOME_CURSED_WIN
                          : rank == 0    ? TB_OUTCOME_DRAW
                          : rank > -1000 ? TB_OUTCOME_BLESSED_LOSS
                                         : TB_OUTCOME_LOSS;
      const TbMove m = moves.moves[i].move;
      add(TB_MOVE_FROM(m), TB_MOVE_TO(m), TB_MOVE_PROMOTES(m), outcome, 0);
    }
  }
  tb.hits.fetch_add(1, std::memory_order_relaxed);

  // Every root move must have its outcome, or the ranking is not trusted.
  if (count != root.count) return;
  int best = TB_OUTCOME_LOSS;
  for (int i = 0; i < count; ++i) best = std::max(best, ranked[i].outcome);
  // A win (cursed or not) goes for the soonest zeroing move; a loss holds
  // out for the latest; a draw keeps every drawing move for the search.
  unsigned dtz = best > TB_OUTCOME_DRAW ? ~0u : 0u;
  for (int i = 0; i < count; ++i) {
    if (ranked[i].outcome != best) continue;
    if (best > TB_OUTCOME_DRAW) dtz = std::min(dtz, ranked[i].dtz);
    if (best < TB_OUTCOME_DRAW) dtz = std::max(dtz, ranked[i].dtz);
  }
  for (int i = 0; i < count; ++i)
    if (ranked[i].outcome == best && (best == TB_OUTCOME_DRAW || ranked[i].dtz == dtz))
      tb.kept_moves[tb.kept_count++] = ranked[i].move;
  tb.root.ranked = 1;
  tb.root.outcome = best;
  tb.root.score = outcome_score(tb, best);
  keep_ranked_root_moves(tb, root);
}

#endif
