// The background paging-in of a large table that the platform layers share:
// a thread of its own walks the block a step at a time, each step bringing
// `step_bytes` at `at` into memory the platform's way, without changing the
// contents (so the table may be used meanwhile). One block at a time.
#pragma once

#include <cstddef>

// False ends the walk (the platform cannot page in that way).
using PageInStep = bool (*)(char* at, size_t bytes);

// Stops the walk of the last block, if any, and starts one over this block.
// Without a thread the pages come in at their first touch.
void start_page_in(char* begin, size_t length, size_t step_bytes, PageInStep step);
// Waits until the walk, if any, is done.
void finish_page_in();
// Stops and joins the walk when it is over `block`, before `block` is given
// back.
void stop_page_in(const void* block);
