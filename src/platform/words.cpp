// Word splitting and number reading shared by the command parsers.
#include "platform/words.h"

#include <cctype>
#include <climits>

const char* next_word(const char* p, char* word, int size) {
  while (*p && is_separator(*p)) ++p;
  int n = 0;
  // Characters beyond size - 1 are still walked over, so the tail of a long word is not returned
  // as another word.
  for (; *p && !is_separator(*p); ++p)
    if (n < size - 1) word[n++] = *p;
  word[n] = '\0';
  return p;
}

bool word_matches(const char* word, const char* keyword) {
  for (; *keyword; ++word, ++keyword)
    if (*word != *keyword) return false;
  return true;
}

int32_t read_number(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Held at 2147483648 after each digit, so a long number cannot overflow 64 bits; negated that
    // is INT32_MIN, while the positive case drops to INT32_MAX below.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return int32_t(value);
}
