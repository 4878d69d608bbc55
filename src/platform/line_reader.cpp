#include "platform/line_reader.h"

#include "platform/platform.h"

namespace {

// Bytes read from standard input but not yet handed out, in [head, tail).
// They are passed on as they arrive: a "\r" before the "\n" stays in the
// line, where the command parsers take it for a separator.
char input_buffer[1 << 16];
int head = 0, tail = 0;
bool end_of_input = false;

bool fill_buffer() {
  if (end_of_input) return false;
  head = tail = 0;
  const int n = read_standard_input(input_buffer, int(sizeof input_buffer));
  if (n > 0) {
    tail = n;
    return true;
  }
  end_of_input = true;
  return false;
}

}  // namespace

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
