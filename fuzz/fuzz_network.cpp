// Network files from outside: read_network on the input's bytes as they
// stand, and on the built-in network's file patched by the input (bytes
// changed at chosen offsets, the file cut or lengthened, the checksum made
// anew or not), so that headers of every kind and weights of any value
// reach the loader and, once a file passes, the inference: its score from
// the ring equals the score from scratch along a few moves, whatever the
// weights.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "eval/eval.h"
#include "eval/sha256.h"
#include "fuzz_support.h"
#include "movegen/movegen.h"

extern const unsigned char zentrik_builtin_network[];
extern const size_t zentrik_builtin_network_size;

namespace {

const char* const POSITIONS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 2",
};

void check_inference(const Network& net, const uint8_t* steer, size_t steer_size) {
  EvalCaches& caches = fuzz_caches();
  static Position pos;
  for (const char* fen : POSITIONS) {
    std::memset(&pos, 0, sizeof pos);
    int consumed = 0;
    FUZZ_CHECK(read_fen(pos, fen, &consumed) == 1 && validate_position(pos) == 1, nullptr);
    for (size_t ply = 0; ply < 6; ++ply) {
      FUZZ_CHECK(
          nnue_evaluate(pos, net, *caches.accumulators) == nnue_evaluate_from_scratch(pos, net),
          &pos);
      ScoredMove moves[256];
      MoveList list;
      init_move_list(list, moves, pos);
      generate_moves(list);
      if (list.count == 0) break;
      const uint8_t pick = steer_size > 0 ? steer[ply % steer_size] : 0;
      make_move(pos, moves[pick % list.count].move);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init_engine();
  static auto net = std::make_unique<Network>();
  // The input itself as a file.
  if (read_network(data, size, *net) == NetworkCheck::OK) check_inference(*net, data, size);
  if (size < 4) return 0;

  // The built-in file patched: byte 0 the flags, bytes 1-2 a length change,
  // then (offset: 3 bytes, value: 1 byte) pairs.
  static std::vector<uint8_t> bytes;
  bytes.assign(zentrik_builtin_network, zentrik_builtin_network + zentrik_builtin_network_size);
  const uint8_t flags = data[0];
  for (size_t i = 3; i + 4 <= size; i += 4) {
    const size_t offset =
        (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % bytes.size();
    bytes[offset] = data[i + 3];
  }
  const size_t change = size_t(data[1]) | size_t(data[2]) << 8;
  if (flags & 1) bytes.resize(bytes.size() > change ? bytes.size() - change : 0);
  if (flags & 2) bytes.resize(bytes.size() + change, data[1]);
  if ((flags & 4) && bytes.size() == NNUE_FILE_BYTES) {
    sha256(bytes.data() + NNUE_HEADER_BYTES, NNUE_PAYLOAD_BYTES, bytes.data() + 40);
  }
  const NetworkCheck check = read_network(bytes.data(), bytes.size(), *net);
  FUZZ_CHECK(std::strcmp(network_check_text(check), "?") != 0, nullptr);
  if (check == NetworkCheck::OK) check_inference(*net, data + 3, size - 3);
  return 0;
}
