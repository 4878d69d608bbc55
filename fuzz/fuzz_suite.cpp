// Suite files from outside: the reader shared by perftsuite and listmoves.
// The input becomes the file; every line is cut after its second ";" so that
// no case asks for more than two plies of perft.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "diag/diag.h"
#include "fuzz_support.h"

namespace {

std::string input_path, output_path;

std::string bound_depths(const std::string& text) {
  std::string out;
  int semicolons = 0;
  for (char c : text) {
    if (c == '\n') {
      semicolons = 0;
    } else if (c == ';' && ++semicolons > 2) {
      continue;
    } else if (semicolons > 2) {
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_engine();
  const std::string stem = "/tmp/zentrik-fuzz-suite-" + std::to_string(getpid());
  input_path = stem + ".in";
  output_path = stem + ".out";
  // The modes print every case on standard output as well.
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  const std::string text = bound_depths(std::string(reinterpret_cast<const char*>(data), size));
  FILE* f = std::fopen(input_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  perft_suite(input_path.c_str(), output_path.c_str());
  list_moves(input_path.c_str(), output_path.c_str());
  std::fflush(stdout);
  return 0;
}
