// Windows platform layer: the system tick counter and a buffered line reader
// over the standard input handle, with console and pipe readiness probes.
#ifdef _WIN32

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/line_reader.h"
#include "platform/platform.h"

uint32_t tick_count() {
  // Milliseconds since boot, wrapping after 49.7 days; the search clock
  // works with differences of 32-bit ticks, which survive the wrap.
  return uint32_t(GetTickCount());
}

namespace {

// The C run-time writes "\r\n" for every "\n" on a text-mode stream. GUIs
// accept either, but the engine's lines must be byte-for-byte those of the
// Linux build, so standard output and standard error are switched to binary
// before main runs. Report files opened by the test modes stay text files.
const bool binary_output = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

// Probe state, set up by the first probe after the handshake. probe_word
// holds the console mode while the probe is set up and the last count read
// from the pipe or the console afterwards.
bool probe_ready = false;
bool input_is_pipe = false;
HANDLE input_handle = nullptr;
DWORD probe_word = 0;

constexpr DWORD CONSOLE_WINDOW_INPUT = 8;
constexpr DWORD CONSOLE_MOUSE_INPUT = 16;

void set_up_probe() {
  probe_ready = true;
  input_handle = GetStdHandle(STD_INPUT_HANDLE);
  input_is_pipe = !GetConsoleMode(input_handle, &probe_word);
  if (!input_is_pipe) {
    // Mouse and window-size events would count as pending input.
    probe_word &= ~(CONSOLE_MOUSE_INPUT | CONSOLE_WINDOW_INPUT);
    SetConsoleMode(input_handle, probe_word);
    FlushConsoleInputBuffer(input_handle);
  }
}

}  // namespace

int read_standard_input(char* buf, int size) {
  // ReadFile on the standard handle rather than the run-time's _read: no
  // "\r\n" translation and no Ctrl-Z end-of-file rule, as with read(2). A
  // console returns one typed line per call, a pipe whatever is waiting. A
  // pipe whose writer has gone fails with ERROR_BROKEN_PIPE; a file at its
  // end succeeds with 0 bytes. Both end the input.
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD n = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !ReadFile(in, buf, DWORD(size), &n, nullptr))
    return 0;
  return int(n);
}

int input_available() {
  if (const int held = held_input_count()) return held;
  if (input_ended()) return 0;
  if (!in_uci_mode()) return _kbhit();
  if (!probe_ready) set_up_probe();

  if (input_is_pipe) {
    // Failure means the writer has gone (or the handle is a plain file):
    // answer 1 so that the caller reads and meets the end of input.
    if (!PeekNamedPipe(input_handle, nullptr, 0, nullptr, &probe_word, nullptr)) return 1;
    return int(probe_word);
  }
  // One pending event is usually a lone key-up or a focus change, not a
  // line; a typed command brings at least a key-down and a key-up.
  if (!GetNumberOfConsoleInputEvents(input_handle, &probe_word)) return 0;
  return probe_word <= 1 ? 0 : int(probe_word);
}

#endif  // _WIN32
