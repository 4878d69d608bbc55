// The buffered line reader over standard input (line_reader.cpp) that every
// platform layer shares; each platform supplies the raw read below.
#pragma once

// Reads what standard input has, up to size bytes, blocking until at least
// one byte arrives. Returns the count, 0 or less at the end of input.
int read_standard_input(char* buf, int size);
