// The buffered line reader over standard input that both platform layers
// share; each platform supplies the raw read.
#pragma once

// Reads what standard input has, up to size bytes, blocking until at least
// one byte arrives. Returns the count, 0 or less at the end of input.
int read_standard_input(char* buf, int size);

// Bytes already read from standard input and not yet handed out.
int held_input_count();

// True once the handshake line has been accepted.
bool in_uci_mode();
