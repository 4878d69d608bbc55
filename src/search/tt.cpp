#include "search/tt.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "search/records.h"

namespace {

constexpr uint64_t BUCKETS_PER_MB = (1u << 20) / sizeof(TTBucket);

static_assert(sizeof(TTEntry) == 16 && sizeof(TTBucket) == 64);

// Data word fields, see tt.h.
constexpr int DEPTH_SHIFT = 4;
constexpr int GENERATION_SHIFT = 12;
constexpr int MOVE_SHIFT = 16;
constexpr int SCORE_SHIFT = 48;
constexpr uint64_t BOUND_BITS = 0xF;
constexpr uint64_t MOVE_FIELD = uint64_t(0xFFFFFFFF) << MOVE_SHIFT;
// The 16-bit score field holds score + SCORE_OFFSET, so that every score
// from -32767 to 32767 is stored as a value from 0 up.
constexpr int32_t SCORE_OFFSET = 32767;

constexpr int ENTRIES_PER_BUCKET = 4;
constexpr double PER_MILLE = 1000.0;

// An upper bound below beta from a search at most this many plies deeper
// than the node advises against the node's null move: the null move would
// almost surely fail too.
constexpr int AVOID_NULL_DEPTH_MARGIN = 3;

inline int entry_bound(uint64_t data) { return int(data & BOUND_BITS); }
inline int entry_depth(uint64_t data) { return int((data >> DEPTH_SHIFT) & 0xFF); }
inline uint32_t entry_generation(uint64_t data) { return uint32_t(data >> GENERATION_SHIFT) & 0xF; }
inline Move entry_move(uint64_t data) { return Move(data >> MOVE_SHIFT); }
inline int32_t entry_score(uint64_t data) { return int32_t(data >> SCORE_SHIFT) - SCORE_OFFSET; }

// Mate scores (is_mate_score) count from the storing node in the
// table instead of from the root.

// Threads of a parallel search read and write the entries at once, without
// locks: every word is read and written whole, with relaxed atomic access
// (plain loads and stores on the machine; the compiler's atomic built-ins,
// which every toolchain of the engine has, where std::atomic_ref is missing
// from some standard libraries). An entry may still be torn (its
// key from one store, its data from another); that costs search quality only,
// since a table move is played only when the generator produces it and
// every move of a reported line is checked before it is shown.
inline uint64_t load_word(const uint64_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
inline void store_word(uint64_t& word, uint64_t value) {
  __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}
// The calling thread's slot of the fill counts (see tt_set_thread_slot) as
// the byte offset of its counter in the table record: a fill then costs one
// instruction more than a counter at a fixed place would.
thread_local size_t fill_counter_offset = offsetof(TranspositionTable, filled);

// The fill count, a figure for "hashfull". Only the calling thread writes its
// slot's counter; the thread that reports reads it at once.
inline void count_filled_entry(TranspositionTable& tt) {
  uint32_t& count =
      *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&tt) + fill_counter_offset);
  __atomic_store_n(&count, __atomic_load_n(&count, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}
// An empty entry (its key still the zero of a fresh table) becomes the key's.
// Of two threads filling the same entry at once only one turns its zero key
// into its own, and only that one counts the fill: every entry is counted
// once, so "hashfull" never passes 1000. The other finds the entry taken
// and goes on to the next. Fills happen once per entry in a table's life,
// so the exchange costs nothing at the table's steady state.
inline bool claim_empty_entry(TTEntry& e, uint64_t key) {
  uint64_t expected = 0;
  return __atomic_compare_exchange_n(&e.key, &expected, key, false, __ATOMIC_RELAXED,
                                     __ATOMIC_RELAXED);
}
// The entry of the bucket that holds the key, or null. The four tests are
// written out: the compiler does not unroll a loop of atomic loads, and the
// probe runs at nearly every node.
static_assert(ENTRIES_PER_BUCKET == 4);
inline const TTEntry* find_entry(const TTEntry* bucket, uint64_t key) {
  if (load_word(bucket[0].key) == key) return bucket;
  if (load_word(bucket[1].key) == key) return bucket + 1;
  if (load_word(bucket[2].key) == key) return bucket + 2;
  if (load_word(bucket[3].key) == key) return bucket + 3;
  return nullptr;
}

// Between searches only: no thread counts then.
void reset_fill_counts(TranspositionTable& tt) {
  for (TTFillCounter& counter : tt.filled) counter.count = 0;
}

void release_storage(TranspositionTable& tt) {
  free_large(tt.buckets, tt.bucket_count * sizeof(TTBucket));
  tt.buckets = nullptr;
  tt.bucket_count = 0;
  tt.index_mask = 0;
  reset_fill_counts(tt);
}

}  // namespace

uint64_t tt_buckets_for_mb(int mb) {
  if (mb < TT_MIN_MB || mb > TT_MAX_MB) return 0;
  // At most 8192 * 16384 = 2^27, far from any overflow in 64 bits.
  const uint64_t wanted = uint64_t(mb) * BUCKETS_PER_MB;
  uint64_t count = 1;
  while (count < wanted) count <<= 1;
  return count;
}

TranspositionTable::~TranspositionTable() { release_storage(*this); }

int tt_allocate(TranspositionTable& tt, int mb) {
  release_storage(tt);
  const uint64_t count = tt_buckets_for_mb(mb);
  if (count == 0) return 0;
  const size_t bytes = size_t(count * sizeof(TTBucket));
  void* block = allocate_large(bytes);
  if (block == nullptr) return 0;

  tt.buckets = static_cast<TTBucket*>(block);
  tt.bucket_count = count;
  tt.index_mask = count - 1;
  prefault_large(block, bytes);
  return 1;
}

void tt_clear(TranspositionTable& tt) {
  tt.generation = 0;
  // Entries fill empty slots first, so a table nobody stored into since its
  // allocation is still all zero and its untouched pages can stay untouched.
  if (tt.buckets == nullptr || tt_filled_entries(tt) == 0) return;
  // The background pre-fault ends first: the clear then writes every page on
  // its own.
  finish_prefault();
  std::memset(static_cast<void*>(tt.buckets), 0, size_t(tt.bucket_count * sizeof(TTBucket)));
  reset_fill_counts(tt);
}

uint64_t tt_filled_entries(const TranspositionTable& tt) {
  uint64_t sum = 0;
  for (const TTFillCounter& counter : tt.filled)
    sum += __atomic_load_n(&counter.count, __ATOMIC_RELAXED);
  return sum;
}

double tt_hashfull(const TranspositionTable& tt) {
  if (tt.bucket_count == 0) return 0.0;
  return tt_filled_entries(tt) * (PER_MILLE / ENTRIES_PER_BUCKET) / double(tt.bucket_count);
}

void tt_set_thread_slot(int slot) {
  fill_counter_offset = offsetof(TranspositionTable, filled) + size_t(slot) * sizeof(TTFillCounter);
}

void tt_wait_until_resident() { finish_prefault(); }

void tt_prefetch(const TranspositionTable& tt, uint64_t key) {
  if (tt.buckets != nullptr) __builtin_prefetch(&tt.buckets[key & tt.index_mask]);
}

void tt_new_search(TranspositionTable& tt) { tt.generation = (tt.generation + 1) & 15; }

int tt_probe(const TranspositionTable& tt, uint64_t key, int32_t& score, int32_t beta, int ply,
             int depth, Move& move) {
  move = 0;
  if (tt.buckets == nullptr) return TT_MISS;

  // Find: the first entry of the bucket that holds the key.
  const TTEntry* entry = find_entry(tt.buckets[key & tt.index_mask].entries, key);
  if (entry == nullptr) return TT_MISS;

  // Unpack: the move is handed out whatever the rest decides, for ordering.
  const uint64_t data = load_word(entry->data);
  move = entry_move(data);
  const int bound = entry_bound(data);
  const int stored_depth = entry_depth(data);
  int32_t s = entry_score(data);

  // The answer when the entry decides nothing: an upper bound below beta
  // still advises against the null move.
  const int fallback =
      (bound == BOUND_UPPER && stored_depth <= depth + AVOID_NULL_DEPTH_MARGIN && s < beta)
          ? TT_AVOID_NULL
          : TT_MISS;

  // Depth: a shallower search cannot decide this node.
  if (stored_depth < depth) return fallback;

  // Mate scores: the stored distance counts from the storing node, the
  // search's from the root.
  if (is_winning_mate(s)) {
    s -= ply;
  } else if (is_losing_mate(s)) {
    s += ply;
  }

  // Bound against window: an exact score always decides; a bound only when
  // it lies outside the window on its own side.
  switch (bound) {
    case BOUND_EXACT:
      score = s;
      return TT_EXACT;
    case BOUND_UPPER:
      return s <= score ? TT_FAIL_LOW : fallback;
    case BOUND_LOWER:
      return s >= beta ? TT_FAIL_HIGH : fallback;
    default:
      return fallback;
  }
}

void tt_store(TranspositionTable& tt, uint64_t key, int ply, int depth, int bound, int32_t score,
              Move move) {
  if (tt.buckets == nullptr) return;

  // Mate scores count from this node in the table, so that the entry means
  // the same wherever the position is met again.
  if (is_winning_mate(score)) {
    score += ply;
  } else if (is_losing_mate(score)) {
    score -= ply;
  }
  const uint64_t data = (uint64_t(bound) & BOUND_BITS) | uint64_t(depth & 0xFF) << DEPTH_SHIFT |
                        uint64_t(tt.generation) << GENERATION_SHIFT | uint64_t(move) << MOVE_SHIFT |
                        uint64_t(uint16_t(score + SCORE_OFFSET)) << SCORE_SHIFT;

  TTEntry* entries = tt.buckets[key & tt.index_mask].entries;

  // Same position or empty slot: the entry already holding the position, or
  // the first empty one, takes the store. Empty
  // entries are only ever at the end of a bucket (they fill in order and
  // never empty again), so a match always comes before them. A store without
  // a move keeps the one this position already had.
  for (int i = 0; i < ENTRIES_PER_BUCKET; ++i) {
    TTEntry& e = entries[i];
    const uint64_t old_data = load_word(e.data);
    if (entry_bound(old_data) == 0 && claim_empty_entry(e, key)) count_filled_entry(tt);
    if (load_word(e.key) == key) {
      store_word(e.data, move != 0 ? data : data | (old_data & MOVE_FIELD));
      return;
    }
  }

  // Replacement: the shallowest entry left by an earlier search, as the
  // least likely to be needed again; failing that, the shallowest of all.
  // The first wins ties. The new position starts without the old one's move.
  int old_choice = -1;
  int old_depth = 256;
  int any_choice = 0;
  int any_depth = 256;
  for (int i = 0; i < ENTRIES_PER_BUCKET; ++i) {
    const uint64_t d = load_word(entries[i].data);
    const int depth_i = entry_depth(d);
    if (entry_generation(d) != tt.generation && depth_i < old_depth) {
      old_choice = i;
      old_depth = depth_i;
    }
    if (depth_i < any_depth) {
      any_choice = i;
      any_depth = depth_i;
    }
  }
  TTEntry& victim = entries[old_choice >= 0 ? old_choice : any_choice];
  store_word(victim.key, key);
  store_word(victim.data, data);
}

Move tt_lookup_move(const TranspositionTable& tt, uint64_t key) {
  if (tt.buckets == nullptr) return 0;
  const TTEntry* entries = tt.buckets[key & tt.index_mask].entries;
  for (int i = 0; i < ENTRIES_PER_BUCKET; ++i) {
    if (load_word(entries[i].key) == key) return entry_move(load_word(entries[i].data));
  }
  return 0;
}
