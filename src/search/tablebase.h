// Syzygy endgame tablebases, probed through the Fathom library: loading a
// set of table folders (each file checked before the library may map it),
// the win/draw/loss probe the node searches make, and the ranking of the
// root moves by distance to zeroing. Builds without the library (the
// WebAssembly one) keep the same calls, which then find no tables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "movegen/movegen.h"
#include "search/records.h"

// A tablebase win scores this from the winner's side, below every mate
// score the search can find and above every evaluation; a loss the
// negative. The win is not a mate the search has seen, so it never prints
// as one.
constexpr int32_t TB_WIN_SCORE = MATE_THRESHOLD - 1 - MAX_PLY;
// A win that the fifty-move rule turns into a draw (and such a loss) scores
// just off the draw, so that the search still prefers the side of it
// that gives the opponent the chance to go wrong.
constexpr int32_t TB_CURSED_SCORE = 1;

// The outcome of a table position for the side to move, as the library
// reports it.
constexpr int TB_OUTCOME_LOSS = 0;
constexpr int TB_OUTCOME_BLESSED_LOSS = 1;  // lost, but drawn by the fifty-move rule
constexpr int TB_OUTCOME_DRAW = 2;
constexpr int TB_OUTCOME_CURSED_WIN = 3;  // won, but drawn by the fifty-move rule
constexpr int TB_OUTCOME_WIN = 4;

// True in builds that link the probing library.
bool tablebases_available();

// The options that shape the probing, read by the search at its start.
struct TablebaseSettings {
  int32_t probe_depth;  // SyzygyProbeDepth: no probe in a node of less remaining depth
  int32_t rule50;       // Syzygy50MoveRule: cursed wins and blessed losses are draws
  int32_t probe_limit;  // SyzygyProbeLimit: no probe with more pieces on the board
};
constexpr TablebaseSettings DEFAULT_TABLEBASE_SETTINGS = {1, 1, 7};

// The root's table outcome, once rank_root_moves has found one.
struct TablebaseRoot {
  int32_t ranked;   // 1 when the root moves were ranked by the tables
  int32_t outcome;  // TB_OUTCOME_ of the moves kept, for the side to move
  int32_t score;    // the score that outcome shows as
};

// More than any position has (218).
constexpr int MAX_TB_ROOT_MOVES = 256;
constexpr int TB_FOLDER_SIZE = 1024;
constexpr size_t TB_ROOT_PROBE_SPACE = 104 * 1024;
// Tables of up to seven pieces (510), and the slots that find one by its
// material (both colours' ways round).
constexpr int MAX_TB_TABLES = 512;
constexpr int TB_MATERIAL_SLOTS = 2048;

// What is known of one file of a table in use.
constexpr uint8_t TB_FILE_PENDING = 0;  // its checksum not verified yet
constexpr uint8_t TB_FILE_SOUND = 1;    // verified (or not to be) and, a WDL file, set up
constexpr uint8_t TB_FILE_GONE = 2;     // left out before the library read it: probes fail cleanly
constexpr uint8_t TB_FILE_BROKEN = 3;  // the library faulted in it: nothing that reaches it is used

// What the search may probe of a table: its win/draw/loss file (and so
// every table its probes reach through captures), its distance file.
constexpr uint8_t TB_USE_WDL = 1;
constexpr uint8_t TB_USE_DTZ = 2;

struct TablebaseTable {
  char name[12];      // "KQvKR": white the side named first
  uint32_t material;  // the piece counts of both sides (tablebase.cpp: material_key)
  std::atomic<uint8_t> wdl{TB_FILE_PENDING}, dtz{TB_FILE_GONE};
  std::atomic<uint8_t> usable{0};  // TB_USE_ bits
};

// The background check of a loaded set's checksums.
struct TablebaseCheck {
  std::thread thread;
  std::atomic<bool> stop{false};
  ~TablebaseCheck() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

// One engine's tables: the set it loaded, the probing settings, the hit
// count of its search and the ranking of its root. Owned by the engine
// record; its search reaches it through the session's `tb`. Written only
// while no search runs, except the hit count (every search thread) and
// what is usable of each table (the check's thread, and a thread whose
// probe faulted).
struct TablebaseState {
  TablebaseSettings settings = DEFAULT_TABLEBASE_SETTINGS;
  int32_t verify = 1;             // SyzygyVerify: a table is used once its checksum is verified
  int32_t largest = 0;            // pieces of the largest table in use; 0 without tables
  int32_t probe_pieces = 0;       // the most pieces a position may have to be probed
  std::atomic<uint64_t> hits{0};  // successful probes of the running search
  TablebaseRoot root = {0, TB_OUTCOME_DRAW, 0};
  // The root moves the ranking kept, by squares and promotion (a helper's
  // moves are its own generator's, equal to the main thread's).
  Move kept_moves[MAX_TB_ROOT_MOVES] = {};
  int32_t kept_count = 0;
  // The folder of links the library reads; empty while none exists.
  char link_folder[TB_FOLDER_SIZE] = {};
  int32_t link_folders_made = 0;
  // Room for the library's answer of the root probe by outcome only (its
  // own record, some 100 KB), so that the search allocates nothing.
  alignas(8) unsigned char root_probe_space[TB_ROOT_PROBE_SPACE];
  // The tables in use, fewest pieces first, each found by its material.
  TablebaseTable tables[MAX_TB_TABLES];
  int32_t table_count = 0;
  uint32_t slot_material[TB_MATERIAL_SLOTS] = {};
  int16_t slot_table[TB_MATERIAL_SLOTS] = {};  // index + 1; 0: an empty slot
  // The user's file of each table (WDL, DTZ), for the check and its lines.
  std::vector<std::string> sources;
  // Where lines about the tables go (from any thread), and the guard of the
  // usable marks when a thread other than the loader changes them.
  void (*note)(const char* text) = nullptr;
  std::mutex usable_mutex;
  TablebaseCheck check;
};
void set_tablebase_settings(TablebaseState& tb, const TablebaseSettings& settings);

// What loading a path found, for the one line the front end prints.
struct TablebaseLoad {
  int32_t wdl_tables;  // win/draw/loss tables in use
  int32_t dtz_tables;  // distance-to-zero tables in use
  int32_t largest;     // pieces of the largest table in use; 0 without tables
};

// Unloads the tables in use and loads those of `path`: folders separated
// by ':' (';' on Windows); empty or "<empty>" loads none. Every problem met
// (a folder that is not one, a table left out and why) is told through
// `note`, one line of text each. Only while no search runs. The library
// holds one set of tables for the whole process: loading a set into one
// engine takes it from any other engine that had one.
TablebaseLoad load_tablebases(TablebaseState& tb, const char* path, void (*note)(const char* text));
// Unloads every table and the links the loader made. Only while no
// search runs.
void unload_tablebases(TablebaseState& tb);
// With tb.verify on, starts the check of the loaded set on a thread of its
// own: a table is probed only once its files' checksums are verified, and
// its probes reach only verified tables; a file that fails is left out
// with one line through `note`, and a last line counts the files checked.
// Without tables, or with tb.verify off, nothing.
void start_tablebase_check(TablebaseState& tb);
// Ends the check (at once, between two pieces of a file) and waits for it.
void stop_tablebase_check(TablebaseState& tb);

// Why the table file at `path` cannot be trusted, or "" when it can: its
// name, size and header and, with `checksum`, its contents against the
// checksum it ends with. `stop`, when set, ends the reading early (a
// reason is then returned).
std::string table_file_fault(const std::string& path, bool checksum,
                             const std::atomic<bool>* stop = nullptr);

// Successful probes of the running search, by all its threads.
inline uint64_t tablebase_hits(const TablebaseState& tb) {
  return tb.hits.load(std::memory_order_relaxed);
}
inline void reset_tablebase_hits(TablebaseState& tb) {
  tb.hits.store(0, std::memory_order_relaxed);
}

// The node searches' probe: true with the position's score (TB_WIN_SCORE,
// a cursed score, 0 ...) and the bound it is (BOUND_EXACT for a draw,
// BOUND_LOWER for a win, BOUND_UPPER for a loss) when the position is in a
// table and probing applies: no castling rights, the fifty-move clock at 0
// and `depth` at least SyzygyProbeDepth. Only for a position that passes
// may_probe_tablebases (no more than probe_pieces pieces), which the node
// searches test first. Safe from every search thread at once.
bool probe_tablebase_node(TablebaseState& tb, const Position& pos, int depth, int32_t& score,
                          int& bound);
inline bool may_probe_tablebases(const TablebaseState& tb, const Position& pos) {
  return tb.probe_pieces != 0 && pop_count(pos.occupied) <= tb.probe_pieces;
}

// At the start of a search, on the main thread only (the library's root
// probe is not safe with other threads): ranks the root moves of the
// position by the tables when it has no more pieces than a table and no
// castling rights, and keeps in `root` only those that keep the best
// outcome; of winning moves, only those that zero the fifty-move clock
// soonest, so that a won position is converted. Sets tb.root.
void rank_root_moves(TablebaseState& tb, Position& pos, MoveList& root);
// A helper thread's root list gets the same cut.
void keep_ranked_root_moves(const TablebaseState& tb, MoveList& root);

// The score shown for a root line: the root's table score in place of any
// score that is not a mate, once the root was ranked.
int32_t shown_root_score(const TablebaseState& tb, int32_t score);
