// The network's checksum, loader and inference: SHA-256 against published
// vectors, every header and payload fault refused with its reason, the
// accumulators kept move by move equal to ones computed afresh after random
// walks of moves, null moves and take-backs, and the vector path equal to
// the portable one.
#include "eval/nnue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eval/eval_fixture.h"
#include "eval/sha256.h"
#include "frontend/commands.h"
#include "movegen/movegen.h"
#include "support/positions.h"

namespace {

std::string hex_digest(const std::string& text) {
  uint8_t digest[SHA256_BYTES];
  sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
  std::string out;
  static const char* HEX = "0123456789abcdef";
  for (uint8_t b : digest) out += {HEX[b >> 4], HEX[b & 15]};
  return out;
}

TEST(Sha256, PublishedVectors) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padded block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_digest(c.text), c.digest) << c.text.size() << " bytes";
}

// The committed file of the built-in network.
std::vector<uint8_t> builtin_file() {
  std::ifstream in(ZENTRIK_TEST_DATA "/../../nets/" ZENTRIK_BUILTIN_NETWORK, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(NetworkLoader, TheBuiltInNetworkIsTheCommittedFile) {
  const std::vector<uint8_t> bytes = builtin_file();
  ASSERT_EQ(bytes.size(), NNUE_FILE_BYTES);
  auto net = std::make_unique<Network>();
  ASSERT_EQ(read_network(bytes.data(), bytes.size(), *net), NetworkCheck::OK);
  EXPECT_STREQ(net->name, ZENTRIK_BUILTIN_NETWORK);
  EXPECT_STREQ(builtin_network().name, ZENTRIK_BUILTIN_NETWORK);
  EXPECT_EQ(std::memcmp(net.get(), &builtin_network(), sizeof(Network)), 0);
}

TEST(NetworkLoader, EveryFaultIsRefusedWithItsReasonAndTheNetworkKept) {
  const std::vector<uint8_t> good = builtin_file();
  ASSERT_EQ(good.size(), NNUE_FILE_BYTES);
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& bytes);
    NetworkCheck expected;
  };
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, NetworkCheck::WRONG_SIZE},
      {"header cut", [](std::vector<uint8_t>& b) { b.resize(NNUE_HEADER_BYTES - 1); },
       NetworkCheck::WRONG_SIZE},
      {"truncated", [](std::vector<uint8_t>& b) { b.pop_back(); }, NetworkCheck::WRONG_SIZE},
      {"a byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }, NetworkCheck::WRONG_SIZE},
      {"size field", [](std::vector<uint8_t>& b) { b[36] ^= 1; }, NetworkCheck::WRONG_SIZE},
      {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, NetworkCheck::WRONG_MAGIC},
      {"another format",
       [](std::vector<uint8_t>& b) {
         std::memcpy(b.data(),
                     "\x7f"
                     "ELF",
                     4);
       },
       NetworkCheck::WRONG_MAGIC},
      {"version", [](std::vector<uint8_t>& b) { b[8] = 2; }, NetworkCheck::WRONG_VERSION},
      {"inputs", [](std::vector<uint8_t>& b) { b[13] = 0x04; }, NetworkCheck::WRONG_ARCHITECTURE},
      {"hidden", [](std::vector<uint8_t>& b) { b[17] = 2; }, NetworkCheck::WRONG_ARCHITECTURE},
      {"buckets", [](std::vector<uint8_t>& b) { b[20] = 1; }, NetworkCheck::WRONG_ARCHITECTURE},
      {"qa", [](std::vector<uint8_t>& b) { b[24] = 127; }, NetworkCheck::WRONG_ARCHITECTURE},
      {"qb", [](std::vector<uint8_t>& b) { b[28] = 32; }, NetworkCheck::WRONG_ARCHITECTURE},
      {"scale", [](std::vector<uint8_t>& b) { b[32] = 1; }, NetworkCheck::WRONG_ARCHITECTURE},
      {"checksum", [](std::vector<uint8_t>& b) { b[40] ^= 0x80; }, NetworkCheck::CHECKSUM_MISMATCH},
      {"first weight", [](std::vector<uint8_t>& b) { b[NNUE_HEADER_BYTES] ^= 1; },
       NetworkCheck::CHECKSUM_MISMATCH},
      {"last bias", [](std::vector<uint8_t>& b) { b.back() ^= 0x40; },
       NetworkCheck::CHECKSUM_MISMATCH},
  };
  auto net = std::make_unique<Network>();
  ASSERT_EQ(read_network(good.data(), good.size(), *net), NetworkCheck::OK);
  auto before = std::make_unique<Network>(*net);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    EXPECT_EQ(read_network(bytes.data(), bytes.size(), *net), c.expected) << c.what;
    EXPECT_EQ(std::memcmp(net.get(), before.get(), sizeof(Network)), 0) << c.what;
  }
}

TEST(NetworkLoader, FilesThatCannotBeReadAreNamedSo) {
  auto net = std::make_unique<Network>();
  EXPECT_STREQ(read_network_file("/nonexistent/zentrik.nnue", *net), "not found");
  EXPECT_STREQ(read_network_file(ZENTRIK_TEST_DATA, *net), "a folder");
  EXPECT_STREQ(read_network_file("/dev/zero", *net), "not a regular file");
  EXPECT_STREQ(read_network_file(ZENTRIK_TEST_DATA "/standard.txt", *net), "wrong magic");
  EXPECT_EQ(read_network_file(ZENTRIK_TEST_DATA "/../../nets/" ZENTRIK_BUILTIN_NETWORK, *net),
            nullptr);
}

std::vector<std::string> suite_fens() {
  std::vector<std::string> fens;
  for (const char* name : {"/standard.txt", "/chess960.txt"}) {
    std::ifstream in(std::string(ZENTRIK_TEST_DATA) + name);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
  }
  return fens;
}

// The built-in network with every king set's rows made different from the
// others' (its sets may start as copies of one another), so that a sum kept
// in the wrong set shows.
const Network& distinct_sets_network() {
  static const Network* const net = [] {
    auto* n = new Network(builtin_network());
    for (int f = 0; f < NNUE_INPUTS; ++f)
      for (int i = 0; i < NNUE_HIDDEN; ++i)
        n->ft_weight[f][i] =
            int16_t(n->ft_weight[f][i] + (f / NNUE_PIECE_FEATURES + 1) * (i % 5 - 2));
    n->id ^= uint64_t(1) << 50;
    return n;
  }();
  return *net;
}

// A random walk from every suite position: moves (every kind the suites
// hold: castlings of both kinds, en passant, promotions, captures), null
// moves and take-backs, evaluating through the ring at about half the
// plies, so that the ring both steps one move and walks back several. The
// ring's accumulator must equal one computed afresh, and its score the
// score from scratch.
TEST(NnueAccumulators, KeptMoveByMoveEqualTheSumsComputedAfresh) {
  const Network& net = distinct_sets_network();
  const EvalCaches& caches = eval_testing::test_caches();
  std::mt19937 rng(31);
  auto fresh = std::make_unique<Accumulator>();
  int checked = 0;
  for (const std::string& fen : suite_fens()) {
    auto pos = fen_position(fen);
    ASSERT_EQ(validate_position(*pos), 1) << fen;
    for (int step = 0; step < 60; ++step) {
      ScoredMove moves[256];
      MoveList list;
      init_move_list(list, moves, *pos);
      generate_moves(list);
      const int roll = int(rng() % 10);
      if ((roll < 2 || list.count == 0) && pos->history_count > 0) {
        take_back(*pos);
      } else if (roll == 2 && !pos->in_check) {
        make_move(*pos, NULL_MOVE);
      } else if (list.count > 0) {
        make_move(*pos, moves[rng() % list.count].move);
      }
      if (rng() % 2 == 0) continue;
      const Accumulator& kept = current_accumulator(*pos, net, *caches.accumulators);
      refresh_accumulator(*pos, net, *fresh);
      ASSERT_EQ(std::memcmp(kept.values, fresh->values, sizeof fresh->values), 0)
          << fen << " -> " << fen_of(*pos);
      ASSERT_EQ(nnue_evaluate(*pos, net, *caches.accumulators),
                nnue_evaluate_from_scratch(*pos, net))
          << fen_of(*pos);
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

// Every kind of move, played out in lines: each line is evaluated at every
// ply (one step from the last entry) and, afresh in a cleared ring, only at
// its end (the walk back over the whole line), then taken back ply by ply.
TEST(NnueAccumulators, EveryKindOfMoveUpdatesTheSumsExactly) {
  struct Line {
    const char* fen;
    std::vector<const char*> moves;
  };
  const Line lines[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6", "d5c6", "d8d2", "b1d2", "b7c6"}},
      {"r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1", {"e5d6", "e8g8", "b7a8q", "f8a8", "e1c1"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8c8", "e1g1"}},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", {"e2e4", "d4e3"}},
      {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d7d5", "e5d6"}},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7b8n", "e8e7", "b8c6"}},
      {"4k3/8/8/8/8/8/p7/1N2K3 b - - 0 1", {"a2b1r", "e1e2", "b1b2"}},
      // Chess960: the king castles onto its rook's square, and the rook
      // onto the king's.
      {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", {"O-O"}},
      {"rk6/8/8/8/8/8/8/RK6 w Aa - 0 1", {"O-O-O", "O-O-O"}},
      // Kings walking from one feature set into another and back, on both
      // sides of the board, with a capture by the king.
      {"4k3/8/8/8/8/8/5p2/4K3 w - - 0 1",
       {"e1f2", "e8d7", "f2f3", "d7c6", "f3g2", "c6d7", "g2f1", "d7e8"}},
      // Into the castled king's corner (g1, h1), along it and out.
      {"5k2/8/8/8/8/8/8/5K2 w - - 0 1",
       {"f1g1", "f8g8", "g1h1", "g8h8", "h1g2", "h8g7", "g2g1", "g7g8"}},
  };
  const Network& net = distinct_sets_network();
  const EvalCaches& caches = eval_testing::test_caches();
  auto fresh = std::make_unique<Accumulator>();
  auto expect_exact = [&](const Position& pos, const char* what) {
    const Accumulator& kept = current_accumulator(pos, net, *caches.accumulators);
    refresh_accumulator(pos, net, *fresh);
    EXPECT_EQ(std::memcmp(kept.values, fresh->values, sizeof fresh->values), 0)
        << what << ": " << fen_of(pos);
  };
  for (const Line& line : lines) {
    auto pos = fen_position(line.fen);
    ASSERT_EQ(validate_position(*pos), 1) << line.fen;
    clear_accumulators(*caches.accumulators);
    expect_exact(*pos, "start");
    for (const char* text : line.moves) {
      const Move m = parse_legal_move(text, *pos);
      ASSERT_NE(m, NO_MOVE) << line.fen << " " << text;
      make_move(*pos, m);
      expect_exact(*pos, text);
    }
    // The whole line at once from the start's entry alone.
    const int plies = int(line.moves.size());
    ASSERT_LE(plies, NNUE_WALK_LIMIT + 4);
    clear_accumulators(*caches.accumulators);
    for (int i = 0; i < plies; ++i) take_back(*pos);
    current_accumulator(*pos, net, *caches.accumulators);
    for (const char* text : line.moves) make_move(*pos, parse_legal_move(text, *pos));
    expect_exact(*pos, "walked back");
    for (int i = 0; i < plies; ++i) {
      take_back(*pos);
      expect_exact(*pos, "taken back");
    }
  }
}

// Another network in the same ring: nothing of the first one's sums is used.
TEST(NnueAccumulators, AnotherNetworkStartsAfresh) {
  const EvalCaches& caches = eval_testing::test_caches();
  auto other = std::make_unique<Network>(builtin_network());
  for (auto& row : other->ft_weight) row[0] = int16_t(row[0] + 7);
  other->id ^= 1;
  auto pos = fen_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  nnue_evaluate(*pos, builtin_network(), *caches.accumulators);
  EXPECT_EQ(nnue_evaluate(*pos, *other, *caches.accumulators),
            nnue_evaluate_from_scratch(*pos, *other));
}

// One thread's evaluation cache serves the design and any network in turn,
// in the same slots: each answers with its own score, never one the other
// stored, and the same evaluation asked again is a hit.
TEST(NnueEvaluation, TheCacheKeepsEveryEvaluationsScoresApart) {
  // Another network: the built-in one, a pawn more for the side to move.
  auto other = std::make_unique<Network>(builtin_network());
  for (int32_t& bias : other->out_bias) bias += NNUE_QA * NNUE_QB * 100 / NNUE_SCALE;
  other->id ^= uint64_t(1) << 40;
  EvalCaches caches = eval_testing::test_caches();
  const Network* const nets[] = {nullptr, &builtin_network(), other.get(), &builtin_network(),
                                 nullptr, other.get()};
  for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1"}) {
    auto pos = fen_position(fen);
    ASSERT_NE(nnue_evaluate_from_scratch(*pos, *other),
              nnue_evaluate_from_scratch(*pos, builtin_network()));
    SearchStats stats{};
    caches.network = nullptr;
    const int32_t design = evaluate(*pos, -32767, 32767, stats, caches);
    clear_eval_caches(caches);
    for (const Network* net : nets) {
      caches.network = net;
      const int32_t expected = net ? nnue_evaluate_from_scratch(*pos, *net) : design;
      for (uint32_t call = 0; call < 2; ++call) {
        stats = SearchStats{};
        EXPECT_EQ(evaluate(*pos, -32767, 32767, stats, caches), expected)
            << fen << " " << (net ? net->name : "design") << " call " << call;
        EXPECT_EQ(stats.eval_cache_hits, call) << fen;
      }
    }
  }
}

TEST(NnueInference, TheVectorPathEqualsThePortableOne) {
  const char* vectors = nnue_instruction_set();
  if (std::strcmp(vectors, "portable") == 0) GTEST_SKIP() << "no vector path on this machine";
  const Network& net = builtin_network();
  std::vector<int32_t> fast, plain;
  const std::vector<std::string> fens = suite_fens();
  for (const std::string& fen : fens)
    fast.push_back(nnue_evaluate_from_scratch(*fen_position(fen), net));
  force_portable_nnue(true);
  EXPECT_STREQ(nnue_instruction_set(), "portable");
  for (const std::string& fen : fens)
    plain.push_back(nnue_evaluate_from_scratch(*fen_position(fen), net));
  force_portable_nnue(false);
  EXPECT_STREQ(nnue_instruction_set(), vectors);
  EXPECT_EQ(fast, plain);
}

}  // namespace
