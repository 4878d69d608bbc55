// The operating-system layer: millisecond clocks, memory for large tables,
// and line input from standard input (a blocking read, made by one thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Monotonic milliseconds; cheap enough to read per node, but only as fine as
// the system tick (a few ms).
uint32_t tick_count();
// Monotonic milliseconds to the millisecond, for the search clock; some tens
// of ns a reading.
uint32_t precise_tick_count();

// Zero-filled memory for a large table, aligned to 2 MB and backed by huge
// pages where the system grants them, else by ordinary pages. Pages the
// table has not touched yet cost nothing. Null on failure.
void* allocate_large(size_t bytes);
// Starts faulting in the pages of a block from allocate_large in the
// background, so that a search does not pay for its first touches; the
// contents stay as they are, so the table may be used meanwhile. Does
// nothing where the system cannot do it.
void prefault_large(void* block, size_t bytes);
// Waits until the background faulting, if any, is done.
void finish_prefault();
// Stops the background faulting of the block, if any, and returns it.
void free_large(void* block, size_t bytes);

// Reads up to size - 1 characters through the next line feed into buf and
// terminates it (like fgets). Returns the number of bytes read, 0 at end of
// input: zero bytes in the input are copied too, so the text of buf may be
// shorter than that number.
int read_line(char* buf, int size);
