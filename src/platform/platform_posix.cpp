// POSIX platform layer: a coarse monotonic clock and a buffered line reader
// over standard input with a zero-timeout readiness probe.
#ifndef _WIN32
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

uint32_t tick_count() {
  // The coarse clock costs a few nanoseconds (no system call) and has
  // millisecond-level resolution, which is all the search clock needs.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

namespace {

// Bytes read from standard input but not yet handed out, in [head, tail).
char input_buffer[1 << 16];
int head = 0, tail = 0;
bool end_of_input = false;
bool uci_mode = false;

bool fill_buffer() {
  if (end_of_input) return false;
  head = tail = 0;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, input_buffer, sizeof input_buffer);
    if (n > 0) {
      tail = int(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    end_of_input = true;
    return false;
  }
}

}  // namespace

void set_uci_mode() { uci_mode = true; }

bool input_ended() { return end_of_input; }

int read_line(char* buf, int size) {
  int n = 0;
  while (n < size - 1) {
    if (head == tail && !fill_buffer()) break;
    const char c = input_buffer[head++];
    buf[n++] = c;
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n;
}

int input_available() {
  if (tail > head) return tail - head;
  if (end_of_input) return 0;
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
