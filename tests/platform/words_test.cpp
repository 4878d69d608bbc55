// The word rules every command parser relies on: what separates words, how
// long words are cut, how keywords match and how numbers saturate.
#include "platform/words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Collects words until next_word leaves an empty one, which marks the end of the line. size counts
// the terminator and must not exceed WORD_SIZE, the length of the buffer.
std::vector<std::string> split(const char* line, int size = WORD_SIZE) {
  std::vector<std::string> words;
  char word[WORD_SIZE];
  for (const char* p = next_word(line, word, size); word[0]; p = next_word(p, word, size))
    words.push_back(word);
  return words;
}

TEST(Words, SeparatorsAreBlanksControlsAndHighBytes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // The literals are split after a hex escape because the escape would otherwise swallow a
  // following hex digit, such as the 5 or the d of depth. The characters ! and ~ are the first and
  // last printable ones after the blank in ASCII, so they test the edges of what belongs to a
  // word.
  const Case cases[] = {
      {"go depth 5\n", {"go", "depth", "5"}},
      {"  \t go\r\ndepth\x01"
       "5",
       {"go", "depth", "5"}},
      {"go\x80"
       "depth\xff"
       "5",
       {"go", "depth", "5"}},
      {"position\xa0startpos", {"position", "startpos"}},
      {"", {}},
      {" \t\r\n", {}},
      {"!~", {"!~"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.words) << c.line;
}

TEST(Words, LongWordsAreTruncatedAndTheRestSkipped) {
  // Size 4 leaves room for three characters and the terminator; defgh is skipped, not returned as
  // another word.
  EXPECT_EQ(split("abcdefgh ij", 4), (std::vector<std::string>{"abc", "ij"}));
  const std::string long_word(300, 'x');
  const auto words = split((long_word + " next").c_str());
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], std::string(WORD_SIZE - 1, 'x'));
  EXPECT_EQ(words[1], "next");
}

TEST(Words, KeywordsMatchEveryWordThatBeginsWithThem) {
  // The first argument is the typed word, the second the keyword it must begin with.
  EXPECT_TRUE(word_matches("stop", "stop"));
  EXPECT_TRUE(word_matches("stopped", "stop"));
  EXPECT_FALSE(word_matches("sto", "stop"));
  EXPECT_FALSE(word_matches("Stop", "stop"));
  EXPECT_FALSE(word_matches("", "stop"));
  EXPECT_TRUE(word_matches("anything", ""));
}

TEST(Words, NumbersReadLeadingDigitsAndSaturate) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // One past INT32_MAX is clamped, while -2147483648 is INT32_MIN itself and fits. Text without
  // digits gives 0, just as a written zero would.
  const Case cases[] = {
      {"42", 42},
      {"  -17", -17},
      {"+8", 8},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
      {"\t 7 8", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text), c.value) << c.text;
}

}  // namespace
