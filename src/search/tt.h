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

extern uint32_t tt_generation;  // 0..15, advanced at the start of every search
extern uint32_t tt_used;        // entries filled since allocation

// Replaces the table by a zero-filled one of `mb` megabytes rounded up to a
// power of two of buckets. Returns 0 on failure; the engine then works
// without a table (every probe misses, every store does nothing). Sizes
// outside 1..8192 are refused the same way.
int tt_allocate(int mb);
// Buckets a table of `mb` megabytes gets: the smallest power of two that is
// at least mb * 16384 (64-byte buckets). 0 for sizes outside 1..8192.
uint64_t tt_buckets_for_mb(int mb);
uint64_t tt_bucket_count();  // 0 without a table
// Empties the table in place, as a fresh allocation of the same size leaves
// it: every entry, the generation and the used-entry count back to zero.
void tt_clear();
// Per mille of the table's entries filled since allocation (the "hashfull"
// figure); 0 without a table.
double tt_hashfull();
// Waits until every page of the table is in memory, so that a search does
// not pay for first touches (the pages come in the background after each
// allocation, in some tens of ms for 256 MB).
void tt_wait_until_resident();

// `score` carries alpha in and receives the stored score for TT_EXACT only;
// `move` receives the entry's move, 0 when no entry matches.
int tt_probe(uint64_t key, int32_t& score, int32_t beta, int ply, int depth, Move& move);
void tt_store(uint64_t key, int ply, int depth, int bound, int32_t score, Move move);
// The move of the first entry holding the key, or 0 (no other test).
Move tt_lookup_move(uint64_t key);
void tt_new_search();  // advances the generation
// Starts loading the bucket of a position that is about to be probed.
void tt_prefetch(uint64_t key);
