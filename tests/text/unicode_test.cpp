// The generated Unicode tables: every line of the Unicode grapheme break
// tests, the cell widths the screen relies on, categories and lower-casing.
#include "text/unicode.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/case.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace nemta::text {
namespace {

// Code points and where the clusters start, as one test line gives them:
// "÷ 0020 × 0308 ÷ 1F1E6 ÷".
struct BreakCase {
  std::vector<char32_t> cps;
  std::vector<std::size_t> starts;
};

BreakCase parseBreakLine(const std::string& line) {
  BreakCase c;
  std::istringstream in(line.substr(0, line.find('#')));
  std::string token;
  bool breakBefore = false;
  while (in >> token) {
    if (token == "÷") {
      breakBefore = true;
    } else if (token == "×") {
      breakBefore = false;
    } else {
      if (breakBefore) c.starts.push_back(c.cps.size());
      c.cps.push_back(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
    }
  }
  return c;
}

TEST(Unicode, PassesEveryGraphemeBreakTest) {
  std::ifstream file(NEMTA_TESTDATA "/unicode/GraphemeBreakTest.txt");
  ASSERT_TRUE(file) << "missing GraphemeBreakTest.txt";
  int lines = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const BreakCase c = parseBreakLine(line);
    ++lines;

    // Cluster by cluster, as nextGrapheme walks a text.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < c.cps.size();) {
      starts.push_back(i);
      unicode::BreakState state;
      std::size_t j = i + 1;
      while (j < c.cps.size() && !unicode::graphemeBreak(c.cps[j - 1], c.cps[j], state))
        ++j;
      i = j;
    }
    EXPECT_EQ(starts, c.starts) << line;

    // The same through nextGrapheme, where UTF-8 can carry the line (no
    // surrogates) and no ESC stops a cluster.
    std::string utf8;
    std::vector<std::size_t> byteStarts;
    bool encodable = true;
    for (std::size_t i = 0; i < c.cps.size(); ++i) {
      if ((c.cps[i] >= 0xD800 && c.cps[i] <= 0xDFFF) || c.cps[i] == 0x1B) encodable = false;
      if (std::find(c.starts.begin(), c.starts.end(), i) != c.starts.end()) {
        byteStarts.push_back(utf8.size());
      }
      appendUtf8(utf8, c.cps[i]);
    }
    if (!encodable) continue;
    std::vector<std::size_t> got;
    for (std::size_t at = 0; at < utf8.size(); at += nextGrapheme(utf8, at).size)
      got.push_back(at);
    EXPECT_EQ(got, byteStarts) << line;
  }
  EXPECT_EQ(lines, 602);
}

TEST(Unicode, CellWidths) {
  struct Case {
    char32_t cp;
    int want;
  };
  const Case cases[] = {
      {U'a', 1},   {U'ж', 1},    {U'中', 2},   {U'ｱ', 1},    {U'Ａ', 2},    {U'📌', 2},
      {U'🔕', 2},   {U'🔔', 2},    {U'📞', 2},    {U'●', 1},    {U'▌', 1},     {U'─', 1},
      {U'…', 1},   {U'⠋', 1},    {U'❤', 1},    {0xFE0F, 0},  {0x200D, 0},   {0x200B, 0},
      {0x0301, 0}, {0x20DD, 0},  {0x0903, 0},  {0x302E, 2},  {0x00AD, 1},   {0x1160, 1},
      {0x2028, 0}, {0x0000, 0},  {0x001B, 0},  {0x0085, 0},  {0xD800, 0},   {0xE000, 1},
      {0x0378, 1}, {0x3FFFD, 1}, {0x20000, 2}, {0x1F1E6, 1}, {0x10FFFF, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unicode::charWidth(c.cp), c.want) << std::hex << static_cast<unsigned>(c.cp);
}

TEST(Unicode, CategoriesAndLowerCase) {
  using unicode::Category;
  EXPECT_EQ(unicode::category(U'a'), Category::kOther);
  EXPECT_EQ(unicode::category(0x0301), Category::kOther);  // a mark prints
  EXPECT_EQ(unicode::category(U' '), Category::kSpaceSeparator);
  EXPECT_EQ(unicode::category(0x3000), Category::kSpaceSeparator);
  EXPECT_EQ(unicode::category(0x2029), Category::kLineOrParagraphSep);
  EXPECT_EQ(unicode::category(0x0007), Category::kControl);
  EXPECT_EQ(unicode::category(0x200E), Category::kFormat);
  EXPECT_EQ(unicode::category(0xDC00), Category::kSurrogate);
  EXPECT_EQ(unicode::category(0xF8FF), Category::kPrivateUse);
  EXPECT_EQ(unicode::category(0x0378), Category::kUnassigned);
  EXPECT_EQ(unicode::category(0x110000), Category::kOther);  // as U+FFFD

  const std::pair<char32_t, char32_t> lower[] = {
      {U'A', U'a'}, {U'Z', U'z'}, {U'a', U'a'},   {U'Ж', U'ж'},       {U'Ё', U'ё'},
      {U'Σ', U'σ'}, {U'İ', U'i'}, {U'Ａ', U'ａ'}, {0x10400, 0x10428}, {U'ß', U'ß'},
  };
  for (const auto& [from, to] : lower)
    EXPECT_EQ(unicode::toLower(from), to) << std::hex << static_cast<unsigned>(from);
}

}  // namespace
}  // namespace nemta::text

namespace nemta::text {
namespace {

// The fast path for basic Cyrillic lowers exactly as the tables do, and
// leaves the letters after it (Ѡ, Ѣ, …) to them.
TEST(Unicode, LowerCaseOfStringsAgreesWithTheTables) {
  std::string all;
  std::string want;
  for (char32_t cp = 0x3C0; cp < 0x530; ++cp) {
    appendUtf8(all, cp);
    appendUtf8(want, unicode::toLower(cp));
  }
  EXPECT_EQ(toLower(all), want);
  EXPECT_EQ(toLower("ЖИРАФ Ёлка ЏЀ"), "жираф ёлка џѐ");
  EXPECT_EQ(toLower("\xD0"), "\xD0");  // a lead byte at the end stays
}

}  // namespace
}  // namespace nemta::text
