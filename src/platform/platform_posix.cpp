// POSIX platform layer: a coarse monotonic clock, the raw read of standard
// input and a zero-timeout readiness probe.
#ifndef _WIN32
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line_reader.h"
#include "platform/platform.h"

uint32_t tick_count() {
  // The coarse clock costs a few nanoseconds (no system call) and has
  // millisecond-level resolution, which is all the search clock needs.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

int read_standard_input(char* buf, int size) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, size_t(size));
    if (n >= 0 || errno != EINTR) return int(n);
  }
}

int input_available() {
  if (const int held = held_input_count()) return held;
  if (input_ended()) return 0;
  pollfd probe{STDIN_FILENO, POLLIN, 0};
  if (poll(&probe, 1, 0) <= 0) return 0;
  // A terminal in canonical mode becomes readable only once a whole line
  // has been typed; a pipe or file as soon as a byte waits. Readable with
  // nothing waiting means the writer has gone: answer 1 so that the caller
  // reads and meets the end of input.
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) < 0 || waiting <= 0) return 1;
  return waiting;
}

#endif  // _WIN32
