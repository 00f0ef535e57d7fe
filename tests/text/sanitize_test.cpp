// Remote text can never reach the terminal as a control.
#include "text/sanitize.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/utf8.hpp"

namespace nemta::text {
namespace {

const std::string R = "\uFFFD";

TEST(Sanitize, MakesControlsInert) {
  struct Case {
    std::string in;
    Lines lines;
    std::string want;
  };
  const Case cases[] = {
      {"Чат 😀", Lines::kJoin, "Чат 😀"},
      {"\x1b]52;c;aGVsbG8=\x07", Lines::kJoin, R + "]52;c;aGVsbG8=" + R},  // clipboard write
      {"\x1b[2J", Lines::kJoin, R + "[2J"},                                // clear screen
      {"\x1b]0;pwned\x1b\\", Lines::kJoin, R + "]0;pwned" + R + "\\"},     // window title
      {"a\nb", Lines::kJoin, "a" + R + "b"},
      {"a\nb", Lines::kKeep, "a\nb"},
      {"a\r\nb", Lines::kKeep, "a\nb"},
      {"a\rb", Lines::kKeep, "a" + R + "b"},
      {"\tx", Lines::kJoin, "    x"},
      {"a\x7f", Lines::kJoin, "a" + R},
      {"\xc2\x9b"
       "2J",
       Lines::kJoin, R + "2J"},  // C1 CSI
      {"abc\u202Edef", Lines::kJoin, "abc" + R + "def"},
      {"\u2066x\u2069", Lines::kJoin, R + "x" + R},
      {"\x9b"
       "2J",
       Lines::kJoin, R + "2J"},  // raw C1 byte, invalid UTF-8
      {std::string("a\0b", 3), Lines::kJoin, "a" + R + "b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sanitize(c.in, c.lines), c.want) << c.in;
}

// Whatever bytes come in, what goes out is valid UTF-8 with no control but
// the line feeds that were asked for.
TEST(Sanitize, RandomBytesNeverYieldAControl) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string in(static_cast<std::size_t>(byte(rng) % 40), '\0');
    for (char& c : in)
      c = static_cast<char>(byte(rng));
    for (Lines lines : {Lines::kJoin, Lines::kKeep}) {
      const std::string out = sanitize(in, lines);
      for (std::size_t at = 0; at < out.size();) {
        Rune r = decodeRune(out, at);
        ASSERT_TRUE(r.valid) << "seed " << seed;
        const bool control = r.cp < 0x20 || (r.cp >= 0x7F && r.cp <= 0x9F);
        ASSERT_TRUE(!control || (lines == Lines::kKeep && r.cp == '\n')) << "seed " << seed;
        at += r.size;
      }
    }
  }
}

}  // namespace
}  // namespace nemta::text
