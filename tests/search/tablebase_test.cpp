// The tablebase state of two engines in one process, and the hash of the
// tables' checksums on every shared table.
#include "search/tablebase.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "search/cityhash.h"

namespace {

namespace fs = std::filesystem;

const std::string TABLES = std::string(ZENTRIK_SHARED_DIR) + "/syzygy";

bool have_files() {
  return std::string(ZENTRIK_SHARED_DIR) != "" && fs::exists(TABLES + "/KQvKR.rtbw");
}
bool have_tables() { return tablebases_available() && have_files(); }

std::vector<unsigned char> contents(const fs::path& file) {
  std::vector<unsigned char> bytes(size_t(fs::file_size(file)));
  std::FILE* f = std::fopen(file.string().c_str(), "rb");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

uint64_t little_endian(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

std::vector<std::string> notes;
void keep_note(const char* text) { notes.push_back(text); }

}  // namespace

// Each engine has its own tables, settings and hit count; the library
// holds one set, so loading into the second takes it from the first.
TEST(TablebaseState, TwoEnginesKeepTheirOwnState) {
  if (!have_tables()) GTEST_SKIP() << "no library or no tables in " << TABLES;
  auto a = std::make_unique<TablebaseState>();
  auto b = std::make_unique<TablebaseState>();
  notes.clear();
  const TablebaseLoad load = load_tablebases(*a, TABLES.c_str(), keep_note);
  EXPECT_EQ(load.wdl_tables, 35);
  EXPECT_EQ(a->largest, 4);
  EXPECT_EQ(a->probe_pieces, 4);
  EXPECT_EQ(b->largest, 0);
  EXPECT_EQ(b->probe_pieces, 0);
  set_tablebase_settings(*b, {1, 1, 3});
  EXPECT_EQ(a->probe_pieces, 4);
  a->hits.store(7);
  EXPECT_EQ(tablebase_hits(*b), 0u);
  const std::string a_folder = a->link_folder;
  EXPECT_TRUE(fs::is_directory(a_folder));
  load_tablebases(*b, TABLES.c_str(), keep_note);
  EXPECT_EQ(b->largest, 4);
  EXPECT_EQ(b->probe_pieces, 3);
  EXPECT_EQ(a->largest, 0);
  EXPECT_EQ(a->probe_pieces, 0);
  EXPECT_FALSE(fs::exists(a_folder));
  EXPECT_NE(a_folder, std::string(b->link_folder));
  unload_tablebases(*a);  // holds nothing: leaves b's set alone
  EXPECT_EQ(b->largest, 4);
  unload_tablebases(*b);
  EXPECT_EQ(b->largest, 0);
  EXPECT_TRUE(notes.empty());
}

// Every shared table ends with the checksum of the rest: the hash must
// give it bit for bit, whole and in pieces read from the file, with the
// processor's CRC and with the table's (which must agree on every input
// length, the short inputs padded inside the hash included).
TEST(TableChecksum, EveryTableHashesToTheChecksumItEndsWith) {
  if (!have_files()) GTEST_SKIP() << "no tables in " << TABLES;
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(TABLES)) {
    const std::string extension = e.path().extension().string();
    if (extension != ".rtbw" && extension != ".rtbz") continue;
    ++files;
    const std::vector<unsigned char> bytes = contents(e.path());
    ASSERT_GE(bytes.size(), 80u);
    const size_t body = bytes.size() - 16;
    const Hash128 expected = {little_endian(&bytes[body]), little_endian(&bytes[body + 8])};
    // One piece of 16 MiB at most: its 256-bit hash, then the 128-bit one.
    ASSERT_LE(body, CHECKSUM_PIECE);
    uint64_t words[4], by_table[4];
    city_hash_crc256(bytes.data(), body, words);
    city_hash_crc256_by_table(bytes.data(), body, by_table);
    EXPECT_EQ(std::vector<uint64_t>(words, words + 4),
              std::vector<uint64_t>(by_table, by_table + 4));
    unsigned char joined[32];
    for (int i = 0; i < 32; ++i) joined[i] = (unsigned char)(words[i / 8] >> (8 * (i % 8)));
    const Hash128 sum = city_hash_crc128(joined, sizeof joined);
    EXPECT_EQ(sum.low, expected.low) << e.path();
    EXPECT_EQ(sum.high, expected.high) << e.path();
    std::FILE* f = std::fopen(e.path().string().c_str(), "rb");
    Hash128 read_sum = {0, 0};
    EXPECT_TRUE(table_checksum(f, body, nullptr, read_sum));
    std::fclose(f);
    EXPECT_EQ(read_sum.low, expected.low) << e.path();
    EXPECT_EQ(read_sum.high, expected.high) << e.path();
    if (tablebases_available()) {
      EXPECT_EQ(table_file_fault(e.path().string(), true), "") << e.path();
    }
  }
  EXPECT_EQ(files, 70);
  // Lengths about every boundary of both hashes, on the start of a table.
  const std::vector<unsigned char> bytes = contents(TABLES + "/KQvKR.rtbw");
  for (size_t len = 0; len <= 1200; ++len) {
    uint64_t a[4], b[4];
    city_hash_crc256(bytes.data(), len, a);
    city_hash_crc256_by_table(bytes.data(), len, b);
    ASSERT_EQ(std::vector<uint64_t>(a, a + 4), std::vector<uint64_t>(b, b + 4)) << len;
  }
}

#ifndef _WIN32
// While a set is loaded the guard's handlers are installed; a fault outside
// the library, or a fault signal sent rather than met, still ends the
// process as it would without them: by the signal, or through the handler
// that was there before (a sanitizer's, which exits with an error).
bool ended_by_the_fault(int status) {
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST(TablebaseFaultGuard, CatchesNothingOutsideTheLibrary) {
  if (!have_tables()) GTEST_SKIP() << "no library or no tables in " << TABLES;
  // The children that die leave their folders of links: in a temporary
  // folder of this test's own, removed at its end.
  const fs::path temp = fs::temp_directory_path() / ("zentrik-guard-" + std::to_string(getpid()));
  fs::create_directories(temp);
  const char* const was = std::getenv("TMPDIR");
  const std::string saved = was ? was : "";
  setenv("TMPDIR", temp.c_str(), 1);
  auto tb = std::make_unique<TablebaseState>();
  tb->verify = 0;
  load_tablebases(*tb, TABLES.c_str(), keep_note);
  ASSERT_EQ(tb->largest, 4);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        volatile int* volatile nowhere = reinterpret_cast<int*>(uintptr_t(64));
        *nowhere = 1;
      },
      ended_by_the_fault, "");
  EXPECT_EXIT(raise(SIGBUS), ended_by_the_fault, "");
  EXPECT_EXIT(kill(getpid(), SIGSEGV), ended_by_the_fault, "");
  unload_tablebases(*tb);
  if (was)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  fs::remove_all(temp);
}
#endif
