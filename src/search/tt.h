// The transposition table: 64-byte buckets of four 16-byte entries, found
// by the low bits of the position's hash key.
#pragma once

#include <cstdint>

#include "position/types.h"

constexpr int BOUND_EXACT = 1;
constexpr int BOUND_UPPER = 2;  // the node failed low: score is at most this
constexpr int BOUND_LOWER = 4;  // the node failed high: score is at least this

constexpr int TT_MISS = 0;
constexpr int TT_EXACT = 1;
constexpr int TT_FAIL_LOW = 2;
constexpr int TT_FAIL_HIGH = 4;
constexpr int TT_AVOID_NULL = 8;

// data word: bits 0-3 bound, 4-11 depth, 12-15 generation, 16-47 move,
// 48-63 score + 32767.
struct TTEntry {
  uint64_t key;
  uint64_t data;
};

struct TTBucket {
  TTEntry entries[4];
};

// The number of search threads whose fills the table counts apart: one
// slot for each thread of a parallel search, the main thread in slot 0.
constexpr int TT_THREAD_SLOTS = 256;

struct TTFillCounter {
  alignas(64) uint32_t count = 0;
};

// One table, owned by the engine record and shared by every thread of its
// searches. The storage comes from the platform's large-table allocator:
// zero-filled pages that cost nothing until touched, on huge pages where the
// system grants them, 2 MB aligned and so on a cache line. Right after
// allocation its pages are faulted in in the background, so that the first
// search does not pay for them. Without storage (none allocated, or the
// allocation failed) every probe misses and every store does nothing.
struct TranspositionTable {
  TTBucket* buckets = nullptr;
  uint64_t bucket_count = 0;
  uint64_t index_mask = 0;
  uint32_t generation = 0;  // 0..15, advanced at the start of every search
  // Entries filled since allocation, counted by the thread that filled them:
  // each search thread adds to the counter of its own slot (tt_set_thread_slot),
  // on a cache line of its own, so that a fill by one thread evicts neither
  // another's counter nor the storage's address and mask every probe reads.
  TTFillCounter filled[TT_THREAD_SLOTS];

  TranspositionTable() = default;
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;
  ~TranspositionTable();  // gives the storage back
};

// The sizes a table can have, in megabytes: the range of the Hash option.
constexpr int TT_MIN_MB = 1;
constexpr int TT_MAX_MB = 8192;

// Replaces the table's storage by a zero-filled one of `mb` megabytes
// rounded up to a power of two of buckets. Returns 0 on failure; the table
// is then without storage. Sizes outside TT_MIN_MB..TT_MAX_MB are refused
// the same way.
// The generation stays as it was.
int tt_allocate(TranspositionTable& tt, int mb);
// Buckets a table of `mb` megabytes gets: the smallest power of two that is
// at least mb * 16384 (64-byte buckets). 0 for sizes outside that range.
uint64_t tt_buckets_for_mb(int mb);
// Empties the table in place, as a fresh allocation of the same size leaves
// it: every entry, the generation and the fill counts back to zero.
void tt_clear(TranspositionTable& tt);
// Per mille of the table's entries filled since allocation (the "hashfull"
// figure); 0 without storage. The sum of every thread's count as each stands:
// while several threads fill the table it is a snapshot. Each entry is
// counted once, by the one thread whose store filled it, so the figure
// never passes 1000.
double tt_hashfull(const TranspositionTable& tt);
// The entries filled since allocation, every thread's count summed as above.
uint64_t tt_filled_entries(const TranspositionTable& tt);
// The slot (0..TT_THREAD_SLOTS-1) in which the calling thread's stores count
// their fills from now on, in every table; 0 until set. A helper thread of a
// parallel search sets its own place in the pool once, before its first
// search; the thread of the main search keeps 0.
void tt_set_thread_slot(int slot);
// Waits until every page of the table is in memory, so that a search does
// not pay for first touches (the pages come in the background after each
// allocation, in some tens of ms for 256 MB).
void tt_wait_until_resident();

// `score` carries alpha in and receives the stored score for TT_EXACT only;
// `move` receives the entry's move, 0 when no entry matches.
int tt_probe(const TranspositionTable& tt, uint64_t key, int32_t& score, int32_t beta, int ply,
             int depth, Move& move);
void tt_store(TranspositionTable& tt, uint64_t key, int ply, int depth, int bound, int32_t score,
              Move move);
// The move of the first entry holding the key, or 0 (no other test).
Move tt_lookup_move(const TranspositionTable& tt, uint64_t key);
void tt_new_search(TranspositionTable& tt);  // advances the generation
// Starts loading the bucket of a position that is about to be probed. Out
// of line on purpose: GCC 12 takes an inline function made of prefetches
// alone (as node_setup.h's prefetch_caches would become) for one without
// effects, and drops every call to it.
void tt_prefetch(const TranspositionTable& tt, uint64_t key);
