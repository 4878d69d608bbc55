// Whole-executable tests of Use NNUE and EvalFile: the design's evaluation
// until the option is set (and under UCI_LimitStrength), the network's score
// in "eval" when it is; every kind of bad network file refused with one line
// naming the file and the reason while the network in use stays and the
// searches answer; a good file taken; a file set during a search taken once
// it ends; the network with four threads and with tablebases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "eval/nnue.h"
#include "eval/sha256.h"
#include "support/run_engine.h"
#include "support/timing.h"

namespace {

namespace fs = std::filesystem;

// Used both as the file's name under nets/ and as the text the engine must print for its own
// network, so the two have to stay the same string.
const std::string BUILTIN = ZENTRIK_BUILTIN_NETWORK;

// Binary mode keeps every byte as stored. Each call reads the file afresh, so a caller may alter
// its copy without touching another case.
std::vector<uint8_t> builtin_file() {
  std::ifstream in(test_data("../../nets/" + BUILTIN), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that dies at the end of its statement, which flushes and closes the
// file before the path is handed to an engine process.
std::string write_file(const std::string& stem, const std::vector<uint8_t>& bytes) {
  const std::string path = temp_path(stem);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Another valid network: one weight changed and the checksum made anew. Its
// name goes to `name`.
std::vector<uint8_t> other_network(std::string& name) {
  std::vector<uint8_t> bytes = builtin_file();
  // The offset lies past the header, among the bytes the checksum covers. An exclusive or with a
  // nonzero value always changes the byte, whatever it held.
  bytes[NNUE_HEADER_BYTES + 100] ^= 0x05;
  uint8_t digest[SHA256_BYTES];
  // Only the payload is hashed, so the digest can be put in the header afterwards without changing
  // what it is the digest of.
  sha256(bytes.data() + NNUE_HEADER_BYTES, NNUE_PAYLOAD_BYTES, digest);
  std::memcpy(bytes.data() + 40, digest, SHA256_BYTES);
  static const char* HEX = "0123456789abcdef";
  name = "zentrik-";
  // The first six bytes of the digest become twelve hex digits, high half first: a byte 0x3f adds
  // "3f". The tests expect the engine to report this name, not the name of the file on disk.
  for (int i = 0; i < 6; ++i) name += {HEX[digest[i] >> 4], HEX[digest[i] & 15]};
  name += ".nnue";
  return bytes;
}

// The lines after "uciok".
std::vector<std::string> session(const std::string& commands) {
  const EngineRun run = run_engine({}, "uci\n" + commands);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = split_lines(run.out);
  auto ok = std::find(lines.begin(), lines.end(), "uciok");
  EXPECT_NE(ok, lines.end());
  // Without "uciok" the check above has already failed, and an empty list is returned instead of
  // stepping past the end.
  return std::vector<std::string>(ok == lines.end() ? ok : ok + 1, lines.end());
}

// The order of the output is kept, so in one "eval" with the network on, index 0 is the network's
// name and index 1 its score.
std::vector<std::string> network_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind("network ", 0) == 0 || l.rfind("nnue ", 0) == 0) out.push_back(l);
  return out;
}

// The value starts at column 25, after a label padded to 24 and one space, the layout of the
// "%-24s %7d" lines checked below. The name runs to the next space or the end of the line. After
// several "eval" commands the last one counts, and no network line gives an empty string.
std::string network_in(const std::vector<std::string>& lines) {
  const std::vector<std::string> n = lines_starting(lines, "network ");
  return n.empty() ? "" : n.back().substr(25, n.back().find(' ', 25) - 25);
}

TEST(UseNnue, OffItIsTheDesignsOnTheNetworksAndLimitedStrengthKeepsTheDesign) {
  const std::string eval = "position startpos\neval\n";
  const std::vector<std::string> off = session(eval);
  const std::vector<std::string> on = session("setoption name Use NNUE value true\n" + eval);
  const std::vector<std::string> limited = session(
      "setoption name Use NNUE value true\nsetoption name UCI_LimitStrength value true\n" + eval);
  EXPECT_TRUE(network_lines(off).empty());
  EXPECT_TRUE(network_lines(limited).empty());
  // The whole output is compared, so the strength limit must leave no trace of the network in any
  // line, not just in the score.
  EXPECT_EQ(limited, off);
  ASSERT_EQ(network_lines(on).size(), 2u);
  EXPECT_EQ(network_in(on), BUILTIN);
  // The start position's score of the built-in network, as
  // scripts/nnue_format.py computes it.
  const int32_t score = nnue_evaluate_from_scratch(
      [] {
        Position p{};
        set_start_position(p);
        return p;
      }(),
      builtin_network());
  char expected[64];
  std::snprintf(expected, sizeof expected, "%-24s %7d", "nnue (side to move)", score);
  EXPECT_EQ(network_lines(on)[1], expected);
  std::snprintf(expected, sizeof expected, "%-24s %7d", "evaluate", score);
  // The last line of "eval" is the final evaluation, which here must equal the network's own score
  // with nothing added.
  EXPECT_EQ(on.back(), expected);
}

TEST(UseNnue, ShowWdlFollowsEveryScoreOfTheNetwork) {
  const std::vector<std::string> lines = session(
      "setoption name UCI_ShowWDL value true\nsetoption name Use NNUE value true\n"
      "position startpos\ngo depth 5\n");
  const std::vector<std::string> scores = lines_starting(lines, "info score ");
  // An empty list would let the loop below pass without checking a line.
  ASSERT_FALSE(scores.empty());
  for (const std::string& l : scores) EXPECT_NE(l.find(" wdl "), std::string::npos) << l;
}

// The path is a function so that a case's file is written when the case runs, not when the table
// is built. The reason must match the engine's words exactly, as it is pasted into the expected
// line.
struct BadFile {
  const char* what;
  std::function<std::string()> path;
  const char* reason;
};

std::string spoiled(const char* stem, const std::function<void(std::vector<uint8_t>&)>& spoil) {
  std::vector<uint8_t> bytes = builtin_file();
  spoil(bytes);
  return write_file(stem, bytes);
}

// The cases that alter only the header leave the payload and its digest in agreement, so the named
// field has to be what is refused. The corrupted weight is the reverse: a sound header whose
// digest no longer fits.
const std::vector<BadFile>& bad_files() {
  static const std::vector<BadFile> cases = {
      {"missing", [] { return temp_path("missing") + ".nnue"; }, "not found"},
      {"a folder", [] { return fs::temp_directory_path().string(); }, "a folder"},
      {"a device", [] { return std::string("/dev/zero"); }, "not a regular file"},
      {"empty", [] { return write_file("empty", {}); }, "wrong size"},
      {"truncated", [] { return spoiled("truncated", [](auto& b) { b.resize(b.size() / 2); }); },
       "wrong size"},
      {"a text file", [] { return test_data("standard.txt"); }, "wrong magic"},
      {"another engine's network (other magic, the same size)",
       [] {
         // Overwrites the first 40 bytes, up to where the digest starts, with 11, 48, 85 and so
         // on, cut to a byte. The size stays right, so it cannot be the reason for the refusal.
         return spoiled("other_engine", [](auto& b) {
           for (size_t i = 0; i < 40; ++i) b[i] = uint8_t(i * 37 + 11);
         });
       },
       "wrong magic"},
      {"a later format", [] { return spoiled("version", [](auto& b) { b[8] = 2; }); },
       "wrong version"},
      {"another architecture", [] { return spoiled("hidden", [](auto& b) { b[17] ^= 4; }); },
       "wrong architecture"},
      {"bytes appended", [] { return spoiled("appended", [](auto& b) { b.push_back(0); }); },
       "wrong size"},
      {"a corrupted weight",
       [] { return spoiled("corrupted", [](auto& b) { b[NNUE_HEADER_BYTES + 5000] ^= 0x10; }); },
       "checksum mismatch"},
  };
  return cases;
}

TEST(EvalFile, EveryBadFileIsRefusedWithOneLineAndTheNetworkStays) {
  for (const BadFile& c : bad_files()) {
    const std::string path = c.path();
    const std::vector<std::string> lines =
        session("setoption name EvalFile value " + path +
                "\nsetoption name Use NNUE value true\nposition startpos\neval\ngo depth 3\n");
    // The prefix takes in every message of the session, so a second complaint or a note about a
    // loaded network fails the count too.
    const std::vector<std::string> notes = lines_starting(lines, "info string");
    ASSERT_EQ(notes.size(), 1u) << c.what;
    EXPECT_EQ(notes[0],
              "info string ERROR: EvalFile " + path + ": " + c.reason + "; keeping " + BUILTIN)
        << c.what;
    EXPECT_EQ(network_in(lines), BUILTIN) << c.what;
    EXPECT_EQ(lines_starting(lines, "bestmove ").size(), 1u) << c.what;
  }
}

// The refusal must name the good file's network as the one kept, not the built-in one. The way
// back is the bare built-in name, without a folder.
TEST(EvalFile, AGoodFileIsTakenABadOneKeepsItAndTheDefaultNameGoesBack) {
  std::string name;
  const std::string good = write_file("good", other_network(name));
  const std::string bad = spoiled("bad", [](auto& b) { b[0] = 'z'; });
  const std::vector<std::string> lines = session(
      "setoption name Use NNUE value true\nposition startpos\n"
      "setoption name EvalFile value " +
      good + "\neval\n" + "setoption name EvalFile value " + bad + "\neval\ngo depth 3\n" +
      "setoption name EvalFile value " + BUILTIN + "\neval\n");
  // Comparing the full list fixes the order and the number of the messages as well as their words.
  EXPECT_EQ(lines_starting(lines, "info string"),
            (std::vector<std::string>{
                "info string NNUE network " + name + " from " + good,
                "info string ERROR: EvalFile " + bad + ": wrong magic; keeping " + name,
                "info string NNUE network " + BUILTIN + " (built in)",
            }));
  const std::vector<std::string> shown = lines_starting(lines, "network ");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find(name), std::string::npos);
  EXPECT_NE(shown[1].find(name), std::string::npos);
  EXPECT_NE(shown[2].find(BUILTIN), std::string::npos);
  EXPECT_EQ(lines_starting(lines, "bestmove ").size(), 1u);
}

TEST(EvalFile, SetDuringASearchItIsReadOnceTheSearchEnds) {
  std::string name;
  const std::string good = write_file("during", other_network(name));
  EngineProcess engine;
  engine.send("uci\nsetoption name Use NNUE value true\nposition startpos\ngo infinite\n");
  // Waiting for a score makes sure the search is running before the option is sent.
  engine.read_until("info score", scaled_ms(5000));
  engine.send("setoption name EvalFile value " + good + "\nstop\n");
  // Nothing before the answer; the file's line once the next command finds
  // the search ended.
  const std::vector<std::string> searched = engine.read_until("bestmove ", scaled_ms(5000));
  ASSERT_FALSE(searched.empty());
  EXPECT_TRUE(arrived(searched, "bestmove "));
  EXPECT_TRUE(lines_starting(searched, "info string").empty());
  engine.send("isready\n");
  // Exactly two lines: the pending file must be read and reported before "readyok" is printed.
  EXPECT_EQ(
      engine.read_until("readyok", scaled_ms(5000)),
      (std::vector<std::string>{"info string NNUE network " + name + " from " + good, "readyok"}));
  // "isready" follows because "readyok" gives the reader a known line to stop at after the output
  // of "eval".
  engine.send("eval\nisready\n");
  EXPECT_EQ(network_in(engine.read_until("readyok", scaled_ms(5000))), name);
  EXPECT_EQ(engine.finish(), 0);
}

// Named for the ThreadSanitizer preset, which runs the Threads tests.
TEST(ThreadsWithTheNetwork, FourThreadsSearchAndAnswer) {
  // The second search follows with no pause, so both must be answered in turn, one limited by
  // depth and one by nodes.
  const std::vector<std::string> lines = session(
      "setoption name Threads value 4\nsetoption name Use NNUE value true\n"
      "position startpos moves e2e4 e7e5\ngo depth 9\n"
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
      "go nodes 200000\n");
  EXPECT_EQ(lines_starting(lines, "bestmove ").size(), 2u);
  EXPECT_TRUE(lines_starting(lines, "info string").empty());
}

TEST(ThreadsWithTheNetwork, TablebasesProbeBesideIt) {
#ifndef ZENTRIK_TABLEBASES
  GTEST_SKIP() << "built without the Fathom library";
#endif
  const std::string tables = std::string(ZENTRIK_SHARED_DIR) + "/syzygy";
  // One table file stands for the whole set; where it is absent the test is skipped, not failed.
  if (!fs::exists(tables + "/KQvKR.rtbw")) GTEST_SKIP() << "no tables in " << tables;
  const std::vector<std::string> lines =
      session("setoption name SyzygyPath value " + tables +
              "\nsetoption name Threads value 2\nsetoption name Use NNUE value true\n"
              "position fen 8/8/8/4k3/8/8/4PK2/3R4 w - - 0 1\ngo depth 10\n");
  const std::vector<std::string> answers = lines_starting(lines, "bestmove ");
  ASSERT_EQ(answers.size(), 1u);
  bool probed = false;
  // One line with the field is enough, since early lines may come before any probe. Its presence
  // is checked, not its figure.
  for (const std::string& l : lines) probed |= l.find(" tbhits ") != std::string::npos;
  EXPECT_TRUE(probed);
}

}  // namespace
