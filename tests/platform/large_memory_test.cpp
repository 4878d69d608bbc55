// The memory of the large tables: a 256 MB block (the start-up table) costs
// nothing until it is touched, and reads as zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace {

long resident_kb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * 4 : -1;
}

}  // namespace

// The block itself, without the background page-in a table starts after its
// allocation (that one faults the pages in on purpose, at its own pace, so a
// reading after tt_allocate would race it): only the pages written become
// resident.
TEST(LargeMemory, ABlockIsResidentOnlyWhereItIsTouched) {
  const long before = resident_kb();
  if (before < 0) GTEST_SKIP() << "no /proc/self/statm";
  constexpr size_t BYTES = size_t(256) << 20;
  auto* block = static_cast<uint8_t*>(allocate_large(BYTES));
  ASSERT_NE(block, nullptr);
  EXPECT_LT(resident_kb() - before, 32 * 1024) << "resident before any touch";
  uint64_t sum = 0;
  for (size_t i = 0; i < BYTES; i += BYTES / 8) sum += block[i];
  block[BYTES - 1] = 1;
  EXPECT_EQ(sum, 0u);
  EXPECT_LT(resident_kb() - before, 32 * 1024) << "resident after nine touches";
  free_large(block, BYTES);
}
