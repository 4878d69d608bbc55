// The learned evaluation: a network file's record, its loader, and the
// inference with its incrementally updated accumulators.
//
// The file's layout is scripts/nnue_format.py's (the trainer writes through
// it): a 72-byte header (magic, format version, the architecture's numbers,
// the payload's size and its SHA-256), then the weights. Inputs are the 768
// (own or enemy) x kind x square features from each side's view, black's
// squares mirrored vertically, in one of 5 sets chosen by where that side's
// own king stands (its first two ranks on the queen's side, in the centre or
// on the king's side, the castled corner g1-h1 apart, or further up); each
// side's 256 first-layer sums are kept as 16-bit accumulators, squared after
// clipping to 0..QA, and one of 8 output buckets, chosen by the number of
// pieces, weighs both halves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "position/position.h"

constexpr int NNUE_PIECE_FEATURES = 768;
constexpr int NNUE_KING_SETS = 5;
constexpr int NNUE_INPUTS = NNUE_PIECE_FEATURES * NNUE_KING_SETS;
constexpr int NNUE_HIDDEN = 256;
constexpr int NNUE_BUCKETS = 8;
constexpr int32_t NNUE_QA = 255;     // the accumulator's unit
constexpr int32_t NNUE_QB = 64;      // the output weights' unit
constexpr int32_t NNUE_SCALE = 400;  // centipawns per unit of the float network's output
constexpr uint32_t NNUE_FORMAT_VERSION = 1;
constexpr size_t NNUE_HEADER_BYTES = 8 + 8 * 4 + 32;
constexpr size_t NNUE_PAYLOAD_BYTES = size_t(NNUE_INPUTS) * NNUE_HIDDEN * 2 + NNUE_HIDDEN * 2 +
                                      size_t(NNUE_BUCKETS) * 2 * NNUE_HIDDEN * 2 + NNUE_BUCKETS * 4;
constexpr size_t NNUE_FILE_BYTES = NNUE_HEADER_BYTES + NNUE_PAYLOAD_BYTES;
// "zentrik-" + 12 hex digits of the payload's SHA-256 + ".nnue".
constexpr int NETWORK_NAME_SIZE = 32;

// The search's scores stay far from the mate and tablebase scores: the
// network's answer is clipped to this.
constexpr int32_t NNUE_SCORE_LIMIT = 20000;

struct alignas(64) Network {
  int16_t ft_weight[NNUE_INPUTS][NNUE_HIDDEN];
  int16_t ft_bias[NNUE_HIDDEN];
  int16_t out_weight[NNUE_BUCKETS][2 * NNUE_HIDDEN];  // the side to move's half first
  int32_t out_bias[NNUE_BUCKETS];
  uint64_t id;  // the first 8 bytes of the payload's SHA-256
  char name[NETWORK_NAME_SIZE];
};

// What read_network found wrong with a file's bytes, in the order checked.
enum class NetworkCheck {
  OK,
  WRONG_SIZE,
  WRONG_MAGIC,
  WRONG_VERSION,
  WRONG_ARCHITECTURE,
  CHECKSUM_MISMATCH,
};
const char* network_check_text(NetworkCheck check);

// Checks a whole file's bytes and, when they pass, fills `net` (left as it
// was otherwise).
NetworkCheck read_network(const uint8_t* data, size_t size, Network& net);

// Reads the network file at `path` into `net`: null when it passed every
// check, else what is wrong (a NetworkCheck's words, or why it could not be
// read), `net` left as it was.
const char* read_network_file(const char* path, Network& net);

// The network built into the executable (nets/default.txt names it), read
// at the first call.
const Network& builtin_network();

// One side-pair of first-layer sums, for the position whose hash key is
// `key`, computed with the network whose id is the ring's.
struct alignas(64) Accumulator {
  int16_t values[2][NNUE_HIDDEN];  // [perspective]
  uint64_t key;
};

// A searching thread's accumulators: entry h % ACCUMULATOR_RING is the one
// of the position with h undo records. An entry serves only the position
// its key names; the next ply's is made from the nearest valid one within
// NNUE_WALK_LIMIT plies back by the moves since, else from scratch.
constexpr int ACCUMULATOR_RING = 128;
constexpr int NNUE_WALK_LIMIT = 6;
// A side's sums afresh start from the last ones made afresh for its king's
// set, with the pieces that have come and gone since: a king stepping into
// another set, or a line far from the last one evaluated, then costs a few
// rows instead of every piece's.
struct alignas(64) KingSetSums {
  int16_t values[NNUE_HIDDEN];
  Bitboard pieces[2][7];  // the board they are the sums of, as Position keeps it
};
struct AccumulatorRing {
  Accumulator entries[ACCUMULATOR_RING];
  KingSetSums refreshed[2][NNUE_KING_SETS];  // [perspective][king set]
  uint64_t network_id;
};
void clear_accumulators(AccumulatorRing& ring);

// The network's score of the position for the side to move, unclipped,
// through the thread's ring (kept up to date on the way).
int32_t nnue_evaluate(const Position& pos, const Network& net, AccumulatorRing& ring);
// The same score with every sum computed afresh.
int32_t nnue_evaluate_from_scratch(const Position& pos, const Network& net);
// The first-layer sums of the position computed afresh.
void refresh_accumulator(const Position& pos, const Network& net, Accumulator& acc);
// The ring's entry for the position as nnue_evaluate leaves it.
const Accumulator& current_accumulator(const Position& pos, const Network& net,
                                       AccumulatorRing& ring);

// The vector instructions the inference runs on: "avx2" where the processor
// has them (chosen at start, unless the environment sets
// ZENTRIK_NNUE_PORTABLE), "simd128" in the WebAssembly build, else
// "portable". force_portable_nnue switches to the plain C++ path, for tests
// that compare the two; only between searches.
const char* nnue_instruction_set();
void force_portable_nnue(bool portable);
