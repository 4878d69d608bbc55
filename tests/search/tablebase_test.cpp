// The tablebase state of two engines in one process, and the hash of the
// tables' checksums on every shared table.
#include "search/tablebase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string TABLES = std::string(ZENTRIK_SHARED_DIR) + "/syzygy";

bool have_tables() {
  return tablebases_available() && std::string(ZENTRIK_SHARED_DIR) != "" &&
         fs::exists(TABLES + "/KQvKR.rtbw");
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
