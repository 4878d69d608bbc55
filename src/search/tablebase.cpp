// Syzygy tablebases through the Fathom library.
//
// The library maps every table file it finds under the folders it is given
// and trusts what it reads: a damaged file can make it read past the end of
// its mapping, and a file it cannot map ends the process. So the library is
// never shown the user's folders. The loader checks every file first (a
// regular file, a complete table's size, the header of its kind, readable
// at both ends) and links those that pass into a folder of its own, which
// it hands to the library: a table that fails is left out, with a note
// naming it.
//
// The build of the library Debian ships takes no lock when a table is first
// used, so two threads must never be the first to probe one table: the
// loader probes each table once itself, before any search runs. After that
// the win/draw/loss probe only reads and is safe from every thread. The
// root probe is not, and only the main thread makes it.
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
#include <unistd.h>
#define zentrik_getpid getpid
#endif
#endif

namespace {

constexpr int MAX_ROOT_MOVES = MAX_TB_ROOT_MOVES;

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

// At exit only the links go: the mappings end with the process, and a
// search thread may still be reading them.
void remove_links_at_exit() {
  if (fathom.owner) remove_link_folder(*fathom.owner);
}

// An engine's state once the library holds no tables of its.
void clear_loaded_state(TablebaseState& tb) {
  tb.largest = 0;
  update_probe_pieces(tb);
  tb.root.ranked = 0;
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
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const char c = board[rank * 8 + file];
        if (!c) {
          ++empty;
          continue;
        }
        if (empty) fen += char('0' + empty);
        empty = 0;
        fen += c;
      }
      if (empty) fen += char('0' + empty);
      if (rank) fen += '/';
    }
    fen += " w - - 0 1";
    int consumed = 0;
    if (!read_fen(pos, fen.c_str(), &consumed) || !validate_position(pos)) continue;
    // No capture for the side to move, so that the probe reads this table
    // alone, and some move, so that it is no mate or stalemate.
    ScoredMove moves[MAX_ROOT_MOVES];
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

}  // namespace

bool tablebases_available() { return true; }

void unload_tablebases(TablebaseState& tb) {
  if (fathom.owner == &tb) {
    init_library("");
    fathom.owner = nullptr;
  }
  clear_loaded_state(tb);
}

TablebaseLoad load_tablebases(TablebaseState& tb, const char* path,
                              void (*note)(const char* text)) {
  if (!fathom.exit_cleanup_registered) std::atexit(remove_links_at_exit);
  fathom.exit_cleanup_registered = true;
  unload_tablebases(tb);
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
  if (fathom.owner) {
    init_library("");
    clear_loaded_state(*fathom.owner);
    fathom.owner = nullptr;
  }
  std::error_code ec;
  const fs::path link_folder =
      fs::temp_directory_path(ec) / ("zentrik-syzygy-" + std::to_string(zentrik_getpid()) + "-" +
                                     std::to_string(reinterpret_cast<uintptr_t>(&tb) % 100000) +
                                     "-" + std::to_string(++tb.link_folders_made));
  if (ec || link_folder.string().size() >= sizeof tb.link_folder ||
      !fs::create_directories(link_folder, ec) || ec) {
    note("Syzygy tables not loaded: no folder for the table links could be made");
    return load;
  }
  std::snprintf(tb.link_folder, sizeof tb.link_folder, "%s", link_folder.string().c_str());
  std::vector<std::string> wdl_names;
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
        if (kind == 0) wdl_names.push_back(name);
        if (kind == 1) ++load.dtz_tables;
        break;
      }
    }
  }
  if (wdl_names.empty()) {
    remove_link_folder(tb);
    return load;
  }
  fathom.owner = &tb;
  if (!init_library(tb.link_folder)) {
    note("Syzygy tables not loaded: the library refused them");
    unload_tablebases(tb);
    return {0, 0, 0};
  }
  // The first probe of each table sets it up; made here, on one thread.
  const std::unique_ptr<Position> setup = std::make_unique<Position>();
  Position& pos = *setup;
  for (const std::string& name : wdl_names) {
    if (table_position(name, pos) && wdl_probe(pos) == TB_RESULT_FAILED)
      note(("Syzygy table " + name + ".rtbw left out: the library could not read it").c_str());
    else
      ++load.wdl_tables;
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
  const unsigned result = wdl_probe(pos);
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
  if (!may_probe_tablebases(tb, pos) || pos.castling_info != 0) return;
  // Each root move's outcome and distance to zeroing, found by squares and
  // promotion; without the distance tables, the outcome alone.
  struct Ranked {
    Move move;
    int outcome;
    unsigned dtz;
  };
  Ranked ranked[MAX_ROOT_MOVES];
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
        if (count < MAX_ROOT_MOVES) ranked[count++] = {m, outcome, dtz};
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
  const unsigned r = tb_probe_root(white, black, kings, queens, rooks, bishops, knights, pawns,
                                   rule50, 0, ep, turn, results);
  if (r == TB_RESULT_CHECKMATE || r == TB_RESULT_STALEMATE) return;
  if (r != TB_RESULT_FAILED) {
    for (unsigned i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED; ++i)
      add(int(TB_GET_FROM(results[i])), int(TB_GET_TO(results[i])), TB_GET_PROMOTES(results[i]),
          int(TB_GET_WDL(results[i])), TB_GET_DTZ(results[i]));
  } else {
    // The library's answer for every move, ranked by outcome only.
    static_assert(sizeof(TbRootMoves) <= TB_ROOT_PROBE_SPACE);
    TbRootMoves& moves = *new (tb.root_probe_space) TbRootMoves;
    if (!tb_probe_root_wdl(white, black, kings, queens, rooks, bishops, knights, pawns, rule50, 0,
                           ep, turn, true, &moves))
      return;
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
