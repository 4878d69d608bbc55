// CityHash128 and its CRC-based variants, CityHashCrc128 and
// CityHashCrc256: the hashes a Syzygy table's checksum is made of. The
// CRC steps run on the processor's CRC32 instruction where it has one
// (chosen at run time) and on a table otherwise, with the same results.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Hash128 {
  uint64_t low, high;
};

Hash128 city_hash128(const unsigned char* s, size_t len);
Hash128 city_hash_crc128(const unsigned char* s, size_t len);
// Four 64-bit words.
void city_hash_crc256(const unsigned char* s, size_t len, uint64_t* result);
// The same, always on the table's CRC, whatever the processor has.
void city_hash_crc256_by_table(const unsigned char* s, size_t len, uint64_t* result);

// The checksum of a Syzygy table: CityHashCrc256 of every 16 MiB piece of
// its first `len` bytes (all but the last 16), then CityHashCrc128 of
// those 32-byte results one after the other, read from `file` where it
// stands. False when a read failed or `stop` was set on the way.
constexpr size_t CHECKSUM_PIECE = size_t(1) << 24;
bool table_checksum(std::FILE* file, uint64_t len, const std::atomic<bool>* stop, Hash128& sum);

// True when the CRC steps run on the processor's instruction.
bool city_hash_uses_crc_instruction();
