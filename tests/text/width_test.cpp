// Display width per grapheme cluster, with escape sequences taking no cells.
#include "text/width.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nemta::text {
namespace {

TEST(DisplayWidth, MeasuresGraphemeClusters) {
  struct Case {
    std::string in;
    int want;
  };
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"Привет", 6},
      {"中文", 4},
      {"📌🔕🔔📞", 8},
      {"●▌─…⠋", 5},
      {"❤\uFE0F", 2},                    // text heart with emoji presentation
      {"👨\u200D👩\u200D👧", 2},            // one family, joined
      {"e\u0301", 1},                    // combining accent
      {"🇷🇺", 2},                         // regional indicator pair
      {"\uFE0F", 0},                     // a selector on its own
      {"\xff", 1},                       // drawn as U+FFFD
      {"\x1b[1;38;5;135mab\x1b[0m", 2},  // styled
      {"\x1b]8;;http://x\x07"
       "ab\x1b]8;;\x1b\\",
       2},             // hyperlink
      {"ab\x1b[", 2},  // unterminated sequence
      // Letters run together until one is followed by what may join it.
      {"ab\u0301c", 3},
      {"Йо\u0306ж", 3},         // a Cyrillic letter with a breve
      {"при\u0483вет", 6},      // a Cyrillic combining mark
      {"ok👍\U0001F3FD", 4},     // an emoji with its skin tone
      {"а\u200D", 1},           // a joiner after a letter
      {"z\x1b[1mя\x1b[0m", 2},  // escapes between letters
      {"ёЁ\xd0", 3},            // a lead byte at the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayWidth(c.in), c.want) << c.in;
}

TEST(EscapeLength, RecognisesEveryKindOfSequence) {
  struct Case {
    std::string in;
    std::size_t want;
  };
  const Case cases[] = {
      {"x", 0},
      {"\x1b", 1},
      {"\x1b[0m.", 4},
      {"\x1b[?2026h.", 8},
      {"\x1b]0;title\x07.", 10},
      {"\x1b]52;c;aGk=\x1b\\.", 13},
      {"\x1bP1$r\x1b\\.", 7},
      {"\x1b(B.", 3},
      {"\x1b"
       "7.",
       2},
      {"\x1b]never ends", 12},
  };
  for (const auto& c : cases)
    EXPECT_EQ(escapeLength(c.in, 0), c.want) << c.in;
}

TEST(NextGrapheme, StopsBeforeAnEscapeSequence) {
  const std::string s = "e\u0301\x1b[0mx";
  Grapheme g = nextGrapheme(s, 0);
  EXPECT_EQ(g.size, 3u);
  EXPECT_EQ(g.width, 1);
}

// ASCII and Cyrillic letters are told apart without the full rules; what
// may join them to the next character still takes the rules.
TEST(NextGrapheme, LettersJoinOnlyWhatTheRulesJoin) {
  struct Case {
    std::string text;
    std::size_t size;
    int width;
  };
  const Case cases[] = {
      {"ab", 1, 1},          {"a", 1, 1},    {"a\u0301b", 3, 1},  // a combining acute joins
      {"a\u200db", 4, 1},                                         // so does a zero width joiner
      {"Жж", 2, 1},          {"Ж", 2, 1},    {"Ж!", 2, 1},
      {"и\u0306й", 4, 1},                     // и with a combining breve
      {"Ж\u0483", 4, 1},                      // a Cyrillic combining mark
      {"Ж\U0001F642", 2, 1},                  // an emoji after the letter stands apart
      {"\u0482x", 2, 1},                      // ҂ is outside the quick path, a sign of its own
      {"\r\n", 2, 0},        {"\xD0", 1, 1},  // a lead byte cut short is an invalid byte
      {"\xD0\xC0", 1, 1},
  };
  for (const Case& c : cases) {
    const Grapheme g = nextGrapheme(c.text, 0);
    EXPECT_EQ(g.size, c.size) << c.text;
    EXPECT_EQ(g.width, c.width) << c.text;
  }
}

}  // namespace
}  // namespace nemta::text
