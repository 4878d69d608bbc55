// The raw read beneath the engine's line reader. read_line (declared in
// platform/platform.h) is the same for every platform: line_reader.cpp hands
// out standard input line by line from a buffer of its own, which it fills
// through this call; each platform layer supplies the call. Only the input
// thread reads.
#pragma once

// Reads what standard input has, up to size bytes, blocking until at least
// one byte arrives. Returns the count, 0 or less at the end of input.
int read_standard_input(char* buf, int size);
