// The operating-system layer: a millisecond tick counter and line input
// from standard input with a non-blocking "is input waiting" probe.
#pragma once

#include <cstdint>

// Monotonic milliseconds; cheap enough to read per node.
uint32_t tick_count();

// Marks the end of the handshake (the probe is set up on first use after).
void set_uci_mode();

// Non-negative count, 0 when no input waits. Characters the line reader
// already holds come first; a pipe or file answers the bytes waiting and 1
// when the writer has gone (the caller then reads and meets the end); a
// terminal answers non-zero only when a whole line can be read.
int input_available();

// Reads up to size - 1 characters through the next line feed into buf and
// terminates it (like fgets). Returns the number of bytes read, 0 at end of
// input: zero bytes in the input are copied too, so the text of buf may be
// shorter than that number.
int read_line(char* buf, int size);

// True once read_line has met the end of input.
bool input_ended();
