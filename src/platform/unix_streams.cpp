// Standard output diversion through the file descriptors of the systems
// that have them (Linux and the WebAssembly build's POSIX layer alike);
// Windows has its own in platform_win.cpp.
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

FILE* divert_standard_output() {
  std::fflush(stdout);
  const int kept = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY);
  FILE* stream = kept >= 0 && null_fd >= 0 ? fdopen(kept, "w") : nullptr;
  if (stream == nullptr) {
    if (kept >= 0) close(kept);
    if (null_fd >= 0) close(null_fd);
    return stdout;
  }
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  return stream;
}
