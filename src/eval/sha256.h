// SHA-256 (FIPS 180-4), for the checksum that a network file carries of its
// weights.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SHA256_BYTES = 32;

void sha256(const uint8_t* data, size_t size, uint8_t digest[SHA256_BYTES]);
