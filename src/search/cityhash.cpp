// CityHash (the 1.0 series, which the tables' generator uses) as its
// authors describe it: the 128-bit hash with its Murmur-like short path,
// and the CRC-based 256-bit hash of long inputs. Every word is read
// little-endian.
#include "search/cityhash.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <nmmintrin.h>
// Set for x86-64 builds only. It decides whether the instruction route is compiled in; whether the
// running processor has the instruction is asked separately at start-up.
#define ZENTRIK_CRC_INSTRUCTION 1
#endif

namespace {

constexpr uint64_t K0 = 0xc3a5c85c97cb3127ull;
constexpr uint64_t K1 = 0xb492b66fbe98f273ull;
constexpr uint64_t K2 = 0x9ae16a3b2f90404full;
constexpr uint64_t K3 = 0xc949d7c7509e6557ull;

// Starts at p[7] and shifts upwards, so p[0] ends in the low byte: 01 02 followed by six zeros
// reads as 0x0201. Going byte by byte makes the value independent of host byte order and of p's
// alignment.
inline uint64_t fetch64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

inline uint64_t fetch32(const unsigned char* p) {
  return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24;
}

// Rotates right. Shift 0 needs its own branch because v << 64 is undefined in C++.
inline uint64_t rotate(uint64_t v, int shift) {
  return shift == 0 ? v : (v >> shift) | (v << (64 - shift));
}

inline uint64_t shift_mix(uint64_t v) { return v ^ (v >> 47); }

inline uint64_t hash_len16(uint64_t u, uint64_t v, uint64_t mul) {
  uint64_t a = (u ^ v) * mul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * mul;
  b ^= b >> 47;
  return b * mul;
}

inline uint64_t hash_len16(uint64_t u, uint64_t v) {
  return hash_len16(u, v, 0x9ddfea08eb382d69ull);
}

// Picks a mix by length, reading from both ends so that the reads overlap instead of running past
// the input: 9 bytes are covered by words at offsets 0 and 1. Length 0 returns before s is
// touched, so s may then be null.
uint64_t hash_len0to16(const unsigned char* s, size_t len) {
  if (len > 8) {
    const uint64_t a = fetch64(s);
    const uint64_t b = fetch64(s + len - 8);
    return hash_len16(a, rotate(b + len, int(len))) ^ b;
  }
  if (len >= 4) {
    const uint64_t a = fetch32(s);
    return hash_len16(len + (a << 3), fetch32(s + len - 4));
  }
  if (len > 0) {
    // For 1 to 3 bytes the three picks cover the input with repeats: length 1 takes byte 0 three
    // times, length 2 takes bytes 0, 1, 1, length 3 takes 0, 1, 2.
    const uint32_t a = s[0], b = s[len >> 1], c = s[len - 1];
    const uint32_t y = a + (b << 8);
    const uint32_t z = uint32_t(len) + (c << 2);
    return shift_mix(y * K2 ^ z * K3) * K2;
  }
  return K2;
}

using Pair = std::pair<uint64_t, uint64_t>;

inline Pair weak_hash_len32(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a,
                            uint64_t b) {
  a += w;
  b = rotate(b + a + z, 21);
  // Keeps a + w for the second result, before x and y are added to a.
  const uint64_t c = a;
  a += x;
  a += y;
  b += rotate(a, 44);
  return {a + z, b + c};
}

inline Pair weak_hash_len32(const unsigned char* s, uint64_t a, uint64_t b) {
  return weak_hash_len32(fetch64(s), fetch64(s + 8), fetch64(s + 16), fetch64(s + 24), a, b);
}

Hash128 city_murmur(const unsigned char* s, size_t len, Hash128 seed) {
  uint64_t a = seed.low, b = seed.high, c = 0, d = 0;
  if (len <= 16) {
    a = shift_mix(a * K1) * K1;
    c = b * K1 + hash_len0to16(s, len);
    d = shift_mix(a + (len >= 8 ? fetch64(s) : c));
  } else {
    // The last 16 bytes go in here, ahead of the loop, which therefore stops once at most those
    // remain. With 33 bytes, l starts at 17, two rounds read bytes 0 to 31, and this step has
    // covered 17 to 32.
    c = hash_len16(fetch64(s + len - 8) + K1, a);
    d = hash_len16(b + len, c + fetch64(s + len - 16));
    a += d;
    long l = long(len) - 16;
    do {
      a ^= shift_mix(fetch64(s) * K1) * K1;
      a *= K1;
      b ^= a;
      c ^= shift_mix(fetch64(s + 8) * K1) * K1;
      c *= K1;
      d ^= c;
      s += 16;
      l -= 16;
    } while (l > 0);
  }
  a = hash_len16(a, c);
  b = hash_len16(d, b);
  return {a ^ b, hash_len16(b, a)};
}

Hash128 city_hash128_seeded(const unsigned char* s, size_t len, Hash128 seed) {
  if (len < 128) return city_murmur(s, len, seed);
  Pair v, w;
  // z takes the full length here; the loop below counts len down to the remainder.
  uint64_t x = seed.low, y = seed.high, z = len * K1;
  v.first = rotate(y ^ K1, 49) * K1 + fetch64(s);
  v.second = rotate(v.first, 42) * K1 + fetch64(s + 8);
  w.first = rotate(y + z, 35) * K1 + x;
  w.second = rotate(x + fetch64(s + 88), 53) * K1;
  // Consumes 64 bytes and works on the enclosing variables by reference. The statements depend on
  // their order: w is built from the new z and y, and the swap comes after both pairs are renewed.
  auto step = [&] {
    x = rotate(x + y + v.first + fetch64(s + 16), 37) * K1;
    y = rotate(y + v.second + fetch64(s + 48), 42) * K1;
    x ^= w.second;
    y ^= v.first;
    z = rotate(z ^ w.first, 33);
    v = weak_hash_len32(s, v.second * K1, x + w.first);
    w = weak_hash_len32(s + 32, z + w.second, y);
    std::swap(z, x);
    s += 64;
  };
  do {
    step();
    step();
    len -= 128;
  } while (len >= 128);
  y += rotate(w.first, 37) * K0 + z;
  x += rotate(v.first + z, 49) * K0;
  // Up to four 32-byte pieces from the end.
  for (size_t done = 0; done < len;) {
    // The last piece may begin before s. With 10 bytes left it starts at s - 22, which is still
    // inside the input because the loop above has consumed at least 128 bytes.
    done += 32;
    y = rotate(y - x, 42) * K0 + v.second;
    w.first += fetch64(s + len - done + 16);
    x = rotate(x, 49) * K0 + w.first;
    w.first += v.first;
    v = weak_hash_len32(s + len - done, v.first, v.second);
  }
  x = hash_len16(x, v.first);
  y = hash_len16(y, w.first);
  return {hash_len16(x + v.second, w.second) + y, hash_len16(x + w.second, y + v.second)};
}

// CRC-32C (Castagnoli) of a 64-bit word, least significant byte first,
// without the usual inversions: what the processor's CRC32 instruction
// computes.
struct CrcTable {
  uint32_t t[8][256];
  // t[0][i] is the CRC of the single byte i, and t[k][i] that of byte i followed by k zero bytes.
  // This lets eight bytes be looked up independently and combined by XOR.
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0x82f63b78u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
  }
};
// Filled during static initialisation, so static initialisers in other source files can't rely on
// it being ready.
const CrcTable crc_table;

struct TableCrc {
  // Only the low 32 bits of the running CRC count, as with the instruction. The lowest byte of v
  // is processed first and has seven bytes after it, hence t[7]; the top byte has none, hence
  // t[0].
  static uint64_t crc(uint64_t crc, uint64_t v) {
    const uint64_t x = uint32_t(crc) ^ v;
    const auto& t = crc_table.t;
    return t[7][x & 0xff] ^ t[6][(x >> 8) & 0xff] ^ t[5][(x >> 16) & 0xff] ^
           t[4][(x >> 24) & 0xff] ^ t[3][(x >> 32) & 0xff] ^ t[2][(x >> 40) & 0xff] ^
           t[1][(x >> 48) & 0xff] ^ t[0][x >> 56];
  }
};

#ifdef ZENTRIK_CRC_INSTRUCTION
struct InstructionCrc {
  // The target attribute allows the intrinsic without enabling SSE4.2 for the whole file. Call
  // this only when has_crc_instruction is true, or the processor may fault on it.
  __attribute__((target("sse4.2"))) static uint64_t crc(uint64_t crc, uint64_t v) {
    return _mm_crc32_u64(crc, v);
  }
};
#endif

template <typename A, typename B, typename C>
inline void permute3(A& a, B& b, C& c) {
  std::swap(a, b);
  std::swap(a, c);
}

// At least 240 bytes.
template <typename Crc>
#ifdef ZENTRIK_CRC_INSTRUCTION
__attribute__((target("sse4.2")))
#endif
void crc256_long(const unsigned char* s, size_t len, uint32_t seed, uint64_t* result) {
  uint64_t a = fetch64(s + 56) + K0;
  uint64_t b = fetch64(s + 96) + K0;
  // result serves as working storage from here on: these first two words are read again in the
  // final mix. It must not overlap the input, which is still being read.
  uint64_t c = result[0] = hash_len16(b, len);
  uint64_t d = result[1] = fetch64(s + 120) * K0 + len;
  uint64_t e = fetch64(s + 184) + seed;
  uint64_t f = seed, g = 0, h = 0, i = 0, j = 0, t = c + d;
  // Takes 40 bytes as five words, each also fed to its own CRC. z = 1 lowers each rotation by one
  // (41 to 40, 27 to 26). t must be replaced only after e has used it, since e needs the value of
  // a from before the previous chunk.
  auto chunk = [&](uint64_t multiplier, int z) {
    const uint64_t old_a = a;
    a = rotate(b, 41 ^ z) * multiplier + fetch64(s);
    b = rotate(c, 27 ^ z) * multiplier + fetch64(s + 8);
    c = rotate(d, 41 ^ z) * multiplier + fetch64(s + 16);
    d = rotate(e, 33 ^ z) * multiplier + fetch64(s + 24);
    e = rotate(t, 25 ^ z) * multiplier + fetch64(s + 32);
    t = old_a;
    f = Crc::crc(f, a);
    g = Crc::crc(g, b);
    h = Crc::crc(h, c);
    i = Crc::crc(i, d);
    j = Crc::crc(j, e);
    s += 40;
  };
  // Must be at least 1: the loop tests after decrementing, and an unsigned zero would wrap round
  // to a huge count. Each iteration is six chunks of 40 bytes.
  size_t iterations = len / 240;
  len -= iterations * 240;
  do {
    chunk(1, 1);
    chunk(K0, 0);
    chunk(1, 1);
    chunk(K0, 0);
    chunk(1, 1);
    chunk(K0, 0);
  } while (--iterations > 0);
  while (len >= 40) {
    chunk(K0, 0);
    len -= 40;
  }
  if (len > 0) {
    // Steps back so that the final chunk ends exactly at the input's end, rereading some bytes.
    // For 250 bytes, 10 remain and the chunk covers 210 to 249.
    s = s + len - 40;
    chunk(K0, 0);
  }
  // i and j are 32-bit CRC values here, so the shift packs both into one word without overlap; h
  // and g are joined likewise below.
  j += i << 32;
  a = hash_len16(a, j);
  h += g << 32;
  b += h;
  c = hash_len16(c, f) + i;
  d = hash_len16(d, e + result[0]);
  j += e;
  i += hash_len16(h, t);
  e = hash_len16(a, d) + j;
  f = hash_len16(b, c) + a;
  g = hash_len16(j, i) + c;
  result[0] = e + f + g + h;
  a = shift_mix((a + g) * K0) * K0 + b;
  // Adds to the value stored at the start, so result[1] must not have been overwritten before this
  // point.
  result[1] += a + result[0];
  a = shift_mix(a * K0) * K0 + c;
  result[2] = a + result[1];
  a = shift_mix((a + e) * K0) * K0;
  result[3] = a + result[2];
}

bool detect_crc_instruction() {
#ifdef ZENTRIK_CRC_INSTRUCTION
  return __builtin_cpu_supports("sse4.2");
#else
  return false;
#endif
}
const bool has_crc_instruction = detect_crc_instruction();

template <typename Crc>
void crc256(const unsigned char* s, size_t len, uint64_t* result) {
  // Long inputs use seed 0. Shorter ones are zero-padded to 240 bytes and seeded with the
  // complement of their length, which tells apart inputs that pad alike: lengths 1 and 2 give
  // 0xfffffffe and 0xfffffffd.
  if (len >= 240) return crc256_long<Crc>(s, len, 0, result);
  unsigned char buffer[240];
  std::memcpy(buffer, s, len);
  std::memset(buffer + len, 0, 240 - len);
  crc256_long<Crc>(buffer, 240, ~uint32_t(len), result);
}

}  // namespace

bool city_hash_uses_crc_instruction() { return has_crc_instruction; }

Hash128 city_hash128(const unsigned char* s, size_t len) {
  // The first 16 bytes become the seed and only the rest is hashed as the body.
  if (len >= 16) return city_hash128_seeded(s + 16, len - 16, {fetch64(s) ^ K3, fetch64(s + 8)});
  if (len >= 8)
    return city_hash128_seeded(nullptr, 0, {fetch64(s) ^ (len * K0), fetch64(s + len - 8) ^ K1});
  return city_hash128_seeded(s, len, {K0, K1});
}

void city_hash_crc256(const unsigned char* s, size_t len, uint64_t* result) {
#ifdef ZENTRIK_CRC_INSTRUCTION
  // Both routes compute the same CRC steps, so the result does not depend on the processor.
  if (has_crc_instruction) return crc256<InstructionCrc>(s, len, result);
#endif
  crc256<TableCrc>(s, len, result);
}

void city_hash_crc256_by_table(const unsigned char* s, size_t len, uint64_t* result) {
  crc256<TableCrc>(s, len, result);
}

Hash128 city_hash_crc128(const unsigned char* s, size_t len) {
  // The two branches give unrelated hashes, so moving the 900-byte limit would change the sums of
  // inputs in between.
  if (len <= 900) return city_hash128(s, len);
  uint64_t result[4];
  city_hash_crc256(s, len, result);
  return {result[2], result[3]};
}

// Hashes len bytes from the file's current position piece by piece, then hashes the joined 32-byte
// piece results. CHECKSUM_PIECE is thus part of the result's definition. Returns false both on a
// stop request, checked before each piece, and on a short read, leaving sum untouched.
bool table_checksum(std::FILE* file, uint64_t len, const std::atomic<bool>* stop, Hash128& sum) {
  std::vector<unsigned char> piece(size_t(std::min<uint64_t>(len, CHECKSUM_PIECE)));
  std::vector<unsigned char> results;
  for (uint64_t done = 0; done < len;) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    const size_t count = size_t(std::min<uint64_t>(len - done, CHECKSUM_PIECE));
    if (std::fread(piece.data(), 1, count, file) != count) return false;
    uint64_t words[4];
    city_hash_crc256(piece.data(), count, words);
    // Stores each word low byte first, so the second hash sees the same bytes on any host.
    for (uint64_t w : words)
      for (int i = 0; i < 8; ++i) results.push_back((unsigned char)(w >> (8 * i)));
    done += count;
  }
  // 28 pieces give 896 bytes and take the plain 128-bit hash; from 29 pieces, 928 bytes, the
  // CRC-based one is used.
  sum = city_hash_crc128(results.data(), results.size());
  return true;
}
