// Code-point counting, UTF-8 repair and clip.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nemta::text {
namespace {

TEST(RuneCount, CountsCodePointsAndEachInvalidByte) {
  struct Case {
    std::string in;
    std::size_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"Привет", 6},
      {"😀x", 2},
      {"\xff\xfe", 2},          // stray bytes
      {"\xd0", 1},              // truncated two-byte form
      {"\xe2\x82", 2},          // truncated three-byte form: each byte alone
      {"\xc0\xaf", 2},          // overlong '/'
      {"\xed\xa0\x80", 3},      // UTF-16 surrogate encoded in UTF-8
      {"\xf4\x90\x80\x80", 4},  // past U+10FFFF
  };
  for (const auto& c : cases)
    EXPECT_EQ(runeCount(c.in), c.want) << c.in;
}

TEST(Clip, CutsByCodePointsWithEllipsis) {
  struct Case {
    std::string in;
    int n;
    std::string want;
  };
  const Case cases[] = {
      {"Привет", 6, "Привет"}, {"Привет", 5, "Прив…"}, {"Привет", 1, "…"},     {"", 3, ""},
      {"abc", 0, ""},          {"😀😀😀", 2, "😀…"},       {"a\xff\xfe", 2, "a…"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clip(c.in, c.n), c.want) << c.in << " " << c.n;
}

TEST(Clip, SixtyCharacterLimitKeepsSixtyAndCutsSixtyOne) {
  const std::string sixty(60, 'x');
  EXPECT_EQ(clip(sixty, 60), sixty);
  const std::string got = clip(sixty + "y", 60);
  EXPECT_EQ(got, std::string(59, 'x') + "…");
  EXPECT_EQ(runeCount(got), 60u);
}

}  // namespace
}  // namespace nemta::text
