// The network's loader and inference. Every sum is the integer arithmetic of
// scripts/nnue_format.py's reference_eval, bit for bit: 16-bit accumulators
// that wrap, the clipped value times the weight formed in 16 bits, then
// times the clipped value again and summed in 32 bits, both wrapping as the
// vector instructions do.
#include "eval/nnue.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "eval/sha256.h"

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define ZENTRIK_NNUE_AVX2 1
#include <immintrin.h>
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

// The built-in network's file, compiled in by the build (cmake/network.cmake).
extern const unsigned char zentrik_builtin_network[];
extern const size_t zentrik_builtin_network_size;

namespace {

constexpr char MAGIC[8] = {'Z', 'N', 'T', 'K', 'N', 'N', 'U', 'E'};
// A move changes at most two features away and two in (a castling), or one
// away, one in and a capture.
constexpr int MAX_CHANGES = 3;

uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int16_t read_i16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The feature set of `perspective` when its own king stands on
// `king_square`: its first two ranks split into the queen's side (files a-c),
// the centre (d-e) and the king's side (f-h), with g1 and h1, where a king
// castled short stands, a set of their own (the last, as it came last), then
// the rest of the board. A king that moves from one set to another makes
// that side's sums afresh.
constexpr int king_set_of(int perspective, int king_square) {
  const int sq = perspective == WHITE ? king_square : king_square ^ 56;
  if (sq >= 16) return 3;
  if (sq == 6 || sq == 7) return 4;
  const int file = sq & 7;
  return file <= 2 ? 0 : file <= 4 ? 1 : 2;
}
static_assert(NNUE_KING_SETS == 5);

// The feature of a piece of colour `colour`, kind `kind` on `square`, seen
// from `perspective` whose king is in set `king_set`.
constexpr int feature(int perspective, int colour, int kind, int square, int king_set) {
  return king_set * NNUE_PIECE_FEATURES + ((colour != perspective) * 6 + kind - 1) * 64 +
         (perspective == WHITE ? square : square ^ 56);
}

// The sets of both sides' kings in `pos`.
struct KingSets {
  int of[2];
};
KingSets king_sets(const Position& pos) {
  return {{king_set_of(WHITE, pos.king_square[WHITE]), king_set_of(BLACK, pos.king_square[BLACK])}};
}

int bucket_of(const Position& pos) {
  const int count = pop_count(pos.occupied);
  const int b = (count - 2) * NNUE_BUCKETS / 32;
  return b < 0 ? 0 : b >= NNUE_BUCKETS ? NNUE_BUCKETS - 1 : b;
}

// ---- Kernels: the plain C++ path ------------------------------------------

// dst = src + the rows `add` - the rows `sub`, one perspective; row by row,
// so that the compiler's own vectors (SSE2 on any x86-64) take each row.
void update_portable(int16_t* dst, const int16_t* src, const Network& net, const int* add,
                     int n_add, const int* sub, int n_sub) {
  if (dst != src) std::memcpy(dst, src, NNUE_HIDDEN * sizeof(int16_t));
  for (int a = 0; a < n_add; ++a) {
    const int16_t* w = net.ft_weight[add[a]];
    for (int i = 0; i < NNUE_HIDDEN; ++i) dst[i] = int16_t(dst[i] + w[i]);
  }
  for (int s = 0; s < n_sub; ++s) {
    const int16_t* w = net.ft_weight[sub[s]];
    for (int i = 0; i < NNUE_HIDDEN; ++i) dst[i] = int16_t(dst[i] - w[i]);
  }
}

uint32_t output_half_portable(const int16_t* acc, const int16_t* weights) {
  uint32_t sum = 0;
  for (int i = 0; i < NNUE_HIDDEN; ++i) {
    const int32_t c = acc[i] < 0 ? 0 : acc[i] > NNUE_QA ? NNUE_QA : acc[i];
    sum += uint32_t(c * int32_t(int16_t(c * weights[i])));
  }
  return sum;
}

// ---- Kernels: AVX2, chosen at run time -------------------------------------

#ifdef ZENTRIK_NNUE_AVX2
constexpr int AVX2_LANES = 16;

// An aligned load: the network and the accumulators are 64-byte aligned.
[[gnu::target("avx2")]] inline __m256i load_avx2(const int16_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] void update_avx2(int16_t* dst, const int16_t* src, const Network& net,
                                         const int* add, int n_add, const int* sub, int n_sub) {
  // A quiet move and a capture, nearly every update, in straight lines: the
  // general loop below pays a loop over the rows in every vector.
  if (n_add == 1 && n_sub == 1) {
    const int16_t *a = net.ft_weight[add[0]], *s = net.ft_weight[sub[0]];
    for (int i = 0; i < NNUE_HIDDEN; i += AVX2_LANES)
      _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i),
                         _mm256_sub_epi16(_mm256_add_epi16(load_avx2(src + i), load_avx2(a + i)),
                                          load_avx2(s + i)));
    return;
  }
  if (n_add == 1 && n_sub == 2) {
    const int16_t *a = net.ft_weight[add[0]], *s0 = net.ft_weight[sub[0]],
                  *s1 = net.ft_weight[sub[1]];
    for (int i = 0; i < NNUE_HIDDEN; i += AVX2_LANES)
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(dst + i),
          _mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(load_avx2(src + i), load_avx2(a + i)),
                                            load_avx2(s0 + i)),
                           load_avx2(s1 + i)));
    return;
  }
  for (int i = 0; i < NNUE_HIDDEN; i += AVX2_LANES) {
    __m256i v = load_avx2(src + i);
    for (int a = 0; a < n_add; ++a) v = _mm256_add_epi16(v, load_avx2(&net.ft_weight[add[a]][i]));
    for (int s = 0; s < n_sub; ++s) v = _mm256_sub_epi16(v, load_avx2(&net.ft_weight[sub[s]][i]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), v);
  }
}

[[gnu::target("avx2")]] uint32_t output_half_avx2(const int16_t* acc, const int16_t* weights) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i qa = _mm256_set1_epi16(int16_t(NNUE_QA));
  __m256i sum = zero;
  for (int i = 0; i < NNUE_HIDDEN; i += AVX2_LANES) {
    __m256i c = load_avx2(acc + i);
    c = _mm256_min_epi16(_mm256_max_epi16(c, zero), qa);
    const __m256i w = load_avx2(weights + i);
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(c, w), c));
  }
  const __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  const __m128i s2 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, 0x4E));
  const __m128i s1 = _mm_add_epi32(s2, _mm_shuffle_epi32(s2, 0xB1));
  return uint32_t(_mm_cvtsi128_si32(s1));
}

bool avx2_wanted() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && std::getenv("ZENTRIK_NNUE_PORTABLE") == nullptr;
}
#endif

// ---- Kernels: WebAssembly SIMD128 ------------------------------------------

#ifdef __wasm_simd128__
constexpr int WASM_LANES = 8;

void update_simd128(int16_t* dst, const int16_t* src, const Network& net, const int* add, int n_add,
                    const int* sub, int n_sub) {
  // A quiet move and a capture in straight lines: WebAssembly engines run the
  // general loop's inner loops as written, a branch per row and vector.
  if (n_add == 1 && n_sub == 1) {
    const int16_t *a = net.ft_weight[add[0]], *s = net.ft_weight[sub[0]];
    for (int i = 0; i < NNUE_HIDDEN; i += WASM_LANES)
      wasm_v128_store(dst + i,
                      wasm_i16x8_sub(wasm_i16x8_add(wasm_v128_load(src + i), wasm_v128_load(a + i)),
                                     wasm_v128_load(s + i)));
    return;
  }
  if (n_add == 1 && n_sub == 2) {
    const int16_t *a = net.ft_weight[add[0]], *s0 = net.ft_weight[sub[0]],
                  *s1 = net.ft_weight[sub[1]];
    for (int i = 0; i < NNUE_HIDDEN; i += WASM_LANES)
      wasm_v128_store(dst + i, wasm_i16x8_sub(wasm_i16x8_sub(wasm_i16x8_add(wasm_v128_load(src + i),
                                                                            wasm_v128_load(a + i)),
                                                             wasm_v128_load(s0 + i)),
                                              wasm_v128_load(s1 + i)));
    return;
  }
  for (int i = 0; i < NNUE_HIDDEN; i += WASM_LANES) {
    v128_t v = wasm_v128_load(src + i);
    for (int a = 0; a < n_add; ++a)
      v = wasm_i16x8_add(v, wasm_v128_load(&net.ft_weight[add[a]][i]));
    for (int s = 0; s < n_sub; ++s)
      v = wasm_i16x8_sub(v, wasm_v128_load(&net.ft_weight[sub[s]][i]));
    wasm_v128_store(dst + i, v);
  }
}

uint32_t output_half_simd128(const int16_t* acc, const int16_t* weights) {
  const v128_t zero = wasm_i16x8_splat(0);
  const v128_t qa = wasm_i16x8_splat(int16_t(NNUE_QA));
  v128_t sum = wasm_i32x4_splat(0);
  for (int i = 0; i < NNUE_HIDDEN; i += WASM_LANES) {
    v128_t c = wasm_i16x8_min(wasm_i16x8_max(wasm_v128_load(acc + i), zero), qa);
    const v128_t p = wasm_i16x8_mul(c, wasm_v128_load(weights + i));
    sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(p, c));
  }
  return uint32_t(wasm_i32x4_extract_lane(sum, 0)) + uint32_t(wasm_i32x4_extract_lane(sum, 1)) +
         uint32_t(wasm_i32x4_extract_lane(sum, 2)) + uint32_t(wasm_i32x4_extract_lane(sum, 3));
}
#endif

// The path in use: set once at start (the processor's), changed only by
// force_portable_nnue between searches.
#if defined(ZENTRIK_NNUE_AVX2)
bool use_vectors = avx2_wanted();
#elif defined(__wasm_simd128__)
bool use_vectors = true;
#else
constexpr bool use_vectors = false;
#endif

void update(int16_t* dst, const int16_t* src, const Network& net, const int* add, int n_add,
            const int* sub, int n_sub) {
#if defined(ZENTRIK_NNUE_AVX2)
  if (use_vectors) return update_avx2(dst, src, net, add, n_add, sub, n_sub);
#elif defined(__wasm_simd128__)
  if (use_vectors) return update_simd128(dst, src, net, add, n_add, sub, n_sub);
#endif
  update_portable(dst, src, net, add, n_add, sub, n_sub);
}

uint32_t output_half(const int16_t* acc, const int16_t* weights) {
#if defined(ZENTRIK_NNUE_AVX2)
  if (use_vectors) return output_half_avx2(acc, weights);
#elif defined(__wasm_simd128__)
  if (use_vectors) return output_half_simd128(acc, weights);
#endif
  return output_half_portable(acc, weights);
}

int32_t output(const Position& pos, const Network& net, const Accumulator& acc) {
  const int b = bucket_of(pos);
  const int us = pos.side_to_move;
  const uint32_t sum = output_half(acc.values[us], net.out_weight[b]) +
                       output_half(acc.values[us ^ 1], net.out_weight[b] + NNUE_HIDDEN);
  const int64_t hidden = int64_t(int32_t(sum) / NNUE_QA);
  return int32_t((hidden + net.out_bias[b]) * NNUE_SCALE / (NNUE_QA * NNUE_QB));
}

// The feature changes of the move `m` made by `mover` in a position with the
// castling squares `cs`, from white's view in the first king set; each side's
// own are these moved into its view and set (in_view).
struct Changes {
  int add[MAX_CHANGES], sub[MAX_CHANGES];
  int n_add, n_sub;
};

Changes move_changes(Move m, int mover, const CastlingSquares& cs) {
  Changes ch{};
  const int them = mover ^ 1;
  if (m == NULL_MOVE) return ch;
  if (is_castling(m)) {
    const int side = castling_side(m);
    ch.sub[ch.n_sub++] = feature(WHITE, mover, KING, cs.king_start, 0);
    ch.sub[ch.n_sub++] = feature(WHITE, mover, ROOK, castling_rook(cs, side), 0);
    ch.add[ch.n_add++] = feature(WHITE, mover, KING, king_castle_destination[mover][side], 0);
    ch.add[ch.n_add++] = feature(WHITE, mover, ROOK, rook_castle_destination[mover][side], 0);
    return ch;
  }
  const int from = move_from(m), to = move_to(m), piece = move_piece(m);
  const int captured = move_captured(m), promotion = move_promotion(m);
  ch.sub[ch.n_sub++] = feature(WHITE, mover, piece, from, 0);
  ch.add[ch.n_add++] = feature(WHITE, mover, promotion ? promotion : piece, to, 0);
  if (captured != NONE) {
    ch.sub[ch.n_sub++] = feature(WHITE, them, captured, to, 0);
  } else if (piece == PAWN && file_of(from) != file_of(to)) {
    // En passant: the taken pawn stands behind the destination.
    ch.sub[ch.n_sub++] = feature(WHITE, them, PAWN, to + pawn_back_step[mover], 0);
  }
  return ch;
}

// A feature of white's view in the first set as `perspective` sees it with
// its king in `king_set`: for black, own and enemy swapped and the board
// mirrored vertically.
constexpr int in_view(int f, int perspective, int king_set) {
  constexpr int HALF = NNUE_PIECE_FEATURES / 2;
  const int seen = perspective == WHITE ? f : (f < HALF ? f + HALF : f - HALF) ^ 56;
  return king_set * NNUE_PIECE_FEATURES + seen;
}
static_assert(in_view(feature(WHITE, BLACK, PAWN, 12, 0), BLACK, 2) ==
              feature(BLACK, BLACK, PAWN, 12, 2));
static_assert(in_view(feature(WHITE, WHITE, KING, 60, 0), BLACK, 3) ==
              feature(BLACK, WHITE, KING, 60, 3));

// The squares the mover's king leaves and reaches by the move; a1 twice
// when the king stays.
struct KingStep {
  int from, to;
};
KingStep king_step(Move m, int mover, const CastlingSquares& cs) {
  if (m == NULL_MOVE) return {0, 0};
  if (is_castling(m)) return {cs.king_start, king_castle_destination[mover][castling_side(m)]};
  if (move_piece(m) == KING) return {move_from(m), move_to(m)};
  return {0, 0};
}

// Whether the move takes the mover's king into another feature set: the
// mover's sums are then made afresh, not moved.
bool changes_king_set(Move m, int mover, const CastlingSquares& cs) {
  const KingStep step = king_step(m, mover, cs);
  return king_set_of(mover, step.from) != king_set_of(mover, step.to);
}

// One side's sums of the position computed afresh.
void refresh_perspective(const Position& pos, const Network& net, int perspective,
                         int16_t* values) {
  const int king_set = king_set_of(perspective, pos.king_square[perspective]);
  int features[32];
  int count = 0;
  for (int colour = 0; colour < 2; ++colour) {
    for (Bitboard b = pos.pieces[colour][0]; b && count < 32; b &= b - 1) {
      const int sq = bit_scan(b);
      features[count++] = feature(perspective, colour, pos.board[sq], sq, king_set);
    }
  }
  update(values, net.ft_bias, net, features, count, nullptr, 0);
}

// The sums after the move `m` made by `mover` from those before it (or,
// `backwards`, those before it from those after), for the perspectives in
// `sides` (a bit each), whose kings are in the sets `sets`.
void move_sums(const Accumulator& src, Accumulator& dst, const Network& net, Move m, int mover,
               const CastlingSquares& cs, const KingSets& sets, unsigned sides, bool backwards) {
  const Changes ch = move_changes(m, mover, cs);
  const int *in = ch.add, *out = ch.sub;
  int n_in = ch.n_add, n_out = ch.n_sub;
  if (backwards) std::swap(in, out), std::swap(n_in, n_out);
  for (int p = 0; p < 2; ++p) {
    if (!(sides >> p & 1)) continue;
    int add[MAX_CHANGES], sub[MAX_CHANGES];
    for (int i = 0; i < n_in; ++i) add[i] = in_view(in[i], p, sets.of[p]);
    for (int i = 0; i < n_out; ++i) sub[i] = in_view(out[i], p, sets.of[p]);
    update(dst.values[p], src.values[p], net, add, n_in, sub, n_out);
  }
}

Accumulator& entry_at(AccumulatorRing& ring, int history_count) {
  return ring.entries[unsigned(history_count) % ACCUMULATOR_RING];
}

}  // namespace

const char* network_check_text(NetworkCheck check) {
  // In NetworkCheck's order.
  static constexpr const char* TEXTS[] = {"ok",
                                          "wrong size",
                                          "wrong magic",
                                          "wrong version",
                                          "wrong architecture",
                                          "checksum mismatch"};
  const size_t index = size_t(check);
  return index < std::size(TEXTS) ? TEXTS[index] : "?";
}

NetworkCheck read_network(const uint8_t* data, size_t size, Network& net) {
  if (size < NNUE_HEADER_BYTES) return NetworkCheck::WRONG_SIZE;
  if (std::memcmp(data, MAGIC, sizeof MAGIC) != 0) return NetworkCheck::WRONG_MAGIC;
  const uint8_t* field = data + sizeof MAGIC;
  if (read_u32(field) != NNUE_FORMAT_VERSION) return NetworkCheck::WRONG_VERSION;
  const uint32_t architecture[6] = {NNUE_INPUTS, NNUE_HIDDEN, NNUE_BUCKETS,
                                    NNUE_QA,     NNUE_QB,     NNUE_SCALE};
  for (int i = 0; i < 6; ++i)
    if (read_u32(field + 4 + 4 * i) != architecture[i]) return NetworkCheck::WRONG_ARCHITECTURE;
  if (read_u32(field + 28) != NNUE_PAYLOAD_BYTES || size != NNUE_FILE_BYTES)
    return NetworkCheck::WRONG_SIZE;
  const uint8_t* stored_digest = field + 32;
  const uint8_t* payload = data + NNUE_HEADER_BYTES;
  uint8_t digest[SHA256_BYTES];
  sha256(payload, NNUE_PAYLOAD_BYTES, digest);
  if (std::memcmp(digest, stored_digest, SHA256_BYTES) != 0) return NetworkCheck::CHECKSUM_MISMATCH;

  const uint8_t* p = payload;
  for (auto& row : net.ft_weight)
    for (int16_t& w : row) w = read_i16(p), p += 2;
  for (int16_t& b : net.ft_bias) b = read_i16(p), p += 2;
  for (auto& row : net.out_weight)
    for (int16_t& w : row) w = read_i16(p), p += 2;
  for (int32_t& b : net.out_bias) b = int32_t(read_u32(p)), p += 4;
  net.id = 0;
  for (int i = 0; i < 8; ++i) net.id |= uint64_t(digest[i]) << (8 * i);
  static constexpr char HEX[] = "0123456789abcdef";
  char hex[13];
  for (int i = 0; i < 6; ++i) {
    hex[2 * i] = HEX[digest[i] >> 4];
    hex[2 * i + 1] = HEX[digest[i] & 15];
  }
  hex[12] = 0;
  std::memcpy(net.name, "zentrik-", 8);
  std::memcpy(net.name + 8, hex, 12);
  std::memcpy(net.name + 20, ".nnue", 6);
  return NetworkCheck::OK;
}

const char* read_network_file(const char* path, Network& net) {
  // Only a regular file: a pipe or a device could keep the read waiting.
  struct stat status;
  if (stat(path, &status) != 0) return errno == ENOENT ? "not found" : "cannot be opened";
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return "cannot be opened";
  // One byte more than a network has tells a longer file apart.
  std::vector<uint8_t> bytes(NNUE_FILE_BYTES + 1);
  const size_t size = std::fread(bytes.data(), 1, bytes.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return "cannot be read";
  const NetworkCheck check = read_network(bytes.data(), size, net);
  return check == NetworkCheck::OK ? nullptr : network_check_text(check);
}

const Network& builtin_network() {
  // Read once; the build checked the file, and a damaged one would leave
  // the network empty (all scores 0) rather than stop the engine.
  static const Network* const net = [] {
    Network* n = new Network{};
    read_network(zentrik_builtin_network, zentrik_builtin_network_size, *n);
    return n;
  }();
  return *net;
}

void clear_accumulators(AccumulatorRing& ring) {
  for (Accumulator& a : ring.entries) a.key = 0;
  ring.network_id = 0;
}

namespace {

// The network's sums of an empty board for every side and set.
void reset_refreshed(AccumulatorRing& ring, const Network& net) {
  for (auto& side : ring.refreshed)
    for (KingSetSums& sums : side) {
      std::memcpy(sums.values, net.ft_bias, sizeof sums.values);
      std::memset(sums.pieces, 0, sizeof sums.pieces);
    }
}

// One side's sums of the position afresh, through the ring's last sums of
// its king's set.
void refresh_through_ring(const Position& pos, const Network& net, int perspective,
                          AccumulatorRing& ring, int16_t* values) {
  const int king_set = king_set_of(perspective, pos.king_square[perspective]);
  KingSetSums& sums = ring.refreshed[perspective][king_set];
  int add[32], sub[32];
  int n_add = 0, n_sub = 0;
  for (int colour = 0; colour < 2; ++colour) {
    for (int kind = PAWN; kind <= KING; ++kind) {
      const Bitboard now = pos.pieces[colour][kind], then = sums.pieces[colour][kind];
      for (Bitboard b = now & ~then; b && n_add < 32; b &= b - 1)
        add[n_add++] = feature(perspective, colour, kind, bit_scan(b), king_set);
      for (Bitboard b = then & ~now; b && n_sub < 32; b &= b - 1)
        sub[n_sub++] = feature(perspective, colour, kind, bit_scan(b), king_set);
      sums.pieces[colour][kind] = now;
    }
  }
  update(sums.values, sums.values, net, add, n_add, sub, n_sub);
  std::memcpy(values, sums.values, sizeof sums.values);
}

}  // namespace

void refresh_accumulator(const Position& pos, const Network& net, Accumulator& acc) {
  for (int p = 0; p < 2; ++p) refresh_perspective(pos, net, p, acc.values[p]);
  acc.key = pos.hash_key;
}

const Accumulator& current_accumulator(const Position& pos, const Network& net,
                                       AccumulatorRing& ring) {
  if (ring.network_id != net.id) {
    clear_accumulators(ring);
    reset_refreshed(ring, net);
    ring.network_id = net.id;
  }
  const int h = pos.history_count;
  Accumulator& here = entry_at(ring, h);
  if (here.key == pos.hash_key) return here;
  const auto mover_at = [&](int j) { return pos.side_to_move ^ ((h - j) & 1); };
  const auto crosses = [&](int j) {
    const int mover = mover_at(j);
    return changes_king_set(pos.history[j].move, mover, pos.castling_squares[mover]);
  };
  // Both kings stay in these sets over the plies walked: a move that took
  // one into another set ends the walk back, unless it is the last move (the
  // sums after it would need that position's board). Before that last move
  // its mover's king was in the set it left.
  const KingSets sets = king_sets(pos);
  KingSets earlier = sets;
  bool last_crosses = false;
  if (h > 0) {
    const int mover = mover_at(h - 1);
    const KingStep step = king_step(pos.history[h - 1].move, mover, pos.castling_squares[mover]);
    last_crosses = king_set_of(mover, step.from) != king_set_of(mover, step.to);
    if (last_crosses) earlier.of[mover] = king_set_of(mover, step.from);
  }
  // The nearest ply back whose entry is its position's, within the limit.
  int base = -1;
  for (int j = h - 1; j >= 0 && j >= h - NNUE_WALK_LIMIT; --j) {
    if (j < h - 1 && crosses(j)) break;
    if (entry_at(ring, j).key == pos.history[j].hash_key) {
      base = j;
      break;
    }
  }
  if (base < 0) {
    for (int p = 0; p < 2; ++p) refresh_through_ring(pos, net, p, ring, here.values[p]);
    here.key = pos.hash_key;
    // The parent's sums too, from these: its other children then need one
    // move each instead of their own sums from scratch.
    if (h > 0 && !last_crosses) {
      const int mover = mover_at(h - 1);
      Accumulator& parent = entry_at(ring, h - 1);
      move_sums(here, parent, net, pos.history[h - 1].move, mover, pos.castling_squares[mover],
                sets, 3, true);
      parent.key = pos.history[h - 1].hash_key;
    }
  } else {
    for (int j = base; j < h; ++j) {
      const int mover = mover_at(j);
      Accumulator& next = entry_at(ring, j + 1);
      const Accumulator& prev = entry_at(ring, j);
      const CastlingSquares& cs = pos.castling_squares[mover];
      if (j + 1 == h && last_crosses) {
        // The mover's king changed sets: its side's sums afresh, the other
        // side's moved as usual.
        move_sums(prev, next, net, pos.history[j].move, mover, cs, sets, 1u << (mover ^ 1), false);
        refresh_through_ring(pos, net, mover, ring, next.values[mover]);
      } else {
        move_sums(prev, next, net, pos.history[j].move, mover, cs, earlier, 3, false);
      }
      next.key = j + 1 == h ? pos.hash_key : pos.history[j + 1].hash_key;
    }
  }
#ifndef NDEBUG
  Accumulator fresh;
  refresh_accumulator(pos, net, fresh);
  assert(std::memcmp(fresh.values, here.values, sizeof fresh.values) == 0);
#endif
  return here;
}

int32_t nnue_evaluate(const Position& pos, const Network& net, AccumulatorRing& ring) {
  return output(pos, net, current_accumulator(pos, net, ring));
}

int32_t nnue_evaluate_from_scratch(const Position& pos, const Network& net) {
  Accumulator acc;
  refresh_accumulator(pos, net, acc);
  return output(pos, net, acc);
}

const char* nnue_instruction_set() {
#if defined(ZENTRIK_NNUE_AVX2)
  return use_vectors ? "avx2" : "portable";
#elif defined(__wasm_simd128__)
  return use_vectors ? "simd128" : "portable";
#else
  return "portable";
#endif
}

void force_portable_nnue(bool portable) {
#if defined(ZENTRIK_NNUE_AVX2)
  use_vectors = !portable && avx2_wanted();
#elif defined(__wasm_simd128__)
  use_vectors = !portable;
#else
  (void)portable;
#endif
}
