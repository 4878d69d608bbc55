// The word rules of every text command the engine reads: the UCI command
// parsers of the front end and the command-line test modes both split and
// match words by them, so they sit below both.
//
// A separator is a byte that, read as a signed 8-bit number, is at most 32:
// blanks, control characters and every byte from 128 to 255. A keyword
// matches every word that begins with it ("stopped" acts as "stop").
#pragma once

#include <cstdint>

// Room for one word with its terminating zero; longer words are truncated.
constexpr int WORD_SIZE = 128;

inline bool is_separator(char c) { return static_cast<signed char>(c) <= 32; }

// Skips separators, copies the next word (truncated to size - 1) into word
// and returns the position after it; word is empty at the end of the line.
const char* next_word(const char* p, char* word, int size);

// Prefix match over the keyword's length, case-sensitive.
bool word_matches(const char* word, const char* keyword);

// Signed decimal: leading white space, an optional sign, digits up to the
// first other character; 0 without digits. Saturates at the int32 range.
int32_t read_number(const char* text);
