// The rendering rules the screen relies on, one test each, plus colour
// profiles and the text helpers.
#include "style/style.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "style/layout.hpp"
#include "style/symbols.hpp"
#include "style/text.hpp"
#include "style/theme.hpp"
#include "support/env.hpp"
#include "support/plain.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace nemta::style {
namespace {

using nemta::testing::plain;

// Compares rendered text with exact strings: with all escapes where colours and resets matter,
// through plain() where only the layout does. Profile and background are settings of the whole
// process that decide what a colour turns into, so tests on StyleTest start from true colour on a
// dark background and may change both. The tests of cutting, wrapping, highlighting and symbols do
// without the fixture. Expected strings include trailing spaces, because filling lines to equal
// width is part of the rules.
class StyleTest : public ::testing::Test {
 protected:
  // Runs before each test, so the tests that change these settings need not put them back.
  void SetUp() override {
    setProfile(Profile::kTrueColor);
    setDarkBackground(true);
  }
};

TEST_F(StyleTest, Rule1ColoursAreHexAndAdaptivePairsFollowTheFlag) {
  // Light value first, dark second. The pair is resolved on use, so the same object gives
  // 167;139;250 (a7 8b fa) here and 109;40;217 once the flag changes.
  const Color accent = Color::adaptive("#6d28d9", "#a78bfa");
  EXPECT_EQ(foregroundParams(accent), "38;2;167;139;250");
  setDarkBackground(false);
  EXPECT_EQ(foregroundParams(accent), "38;2;109;40;217");
  EXPECT_EQ(backgroundParams(Color("#ffffff")), "48;2;255;255;255");
  // A missing "#" or a digit that is not hexadecimal gives an unset colour, not an error.
  EXPECT_FALSE(Color("ffffff").isSet());
  EXPECT_FALSE(Color("#ggg000").isSet());
  EXPECT_EQ(Style().foreground(Color("#6b7280")).render("x"), "\x1b[38;2;107;114;128mx\x1b[0m");
}

TEST_F(StyleTest, ColoursAreReducedToTheProfile) {
  const Color purple("#6d28d9");
  setProfile(Profile::kAnsi256);
  // The colour cube numbers its entries 16 + 36r + 6g + b. The nearest steps here are r = 1, g =
  // 0, b = 4, hence 56.
  EXPECT_EQ(foregroundParams(purple), "38;5;56");
  // Greys use the ramp from 232 on, with the values 8 + 10i: 128 gives i = 12, hence 244.
  EXPECT_EQ(backgroundParams(Color("#808080")), "48;5;244");
  setProfile(Profile::kAnsi16);
  EXPECT_EQ(foregroundParams(Color("#ff0000")), "91");
  // Never the terminal's own background: black on a dark one is bright
  // black, bright white on a light one is white.
  EXPECT_EQ(backgroundParams(Color("#000000")), "100");
  // Near black counts as black here, so it turns bright on a dark background just the same.
  EXPECT_EQ(foregroundParams(Color("#101010")), "90");
  setDarkBackground(false);
  EXPECT_EQ(backgroundParams(Color("#000000")), "40");
  EXPECT_EQ(foregroundParams(Color("#ffffff")), "37");
  setProfile(Profile::kNoColor);
  EXPECT_EQ(Style().bold().foreground(purple).render("x"), "\x1b[1mx\x1b[0m");  // bold stays
  // With the colour gone the style is empty, so not even a reset is written.
  EXPECT_EQ(Style().foreground(purple).render("x"), "x");
}

TEST_F(StyleTest, ProfileComesFromTheEnvironment) {
  struct Case {
    const char* noColor;
    const char* colorterm;
    const char* term;
    bool tty;
    Profile want;
  };
  // COLORTERM decides before TERM, an empty NO_COLOR counts as unset, and output that is no
  // terminal gets no colour whatever the variables say.
  const Case cases[] = {
      {nullptr, "truecolor", "xterm-256color", true, Profile::kTrueColor},
      {nullptr, "24bit", "xterm", true, Profile::kTrueColor},
      {nullptr, nullptr, "xterm-256color", true, Profile::kAnsi256},
      {nullptr, nullptr, "xterm", true, Profile::kAnsi16},
      {"1", "truecolor", "xterm-256color", true, Profile::kNoColor},
      {"", "truecolor", "xterm", true, Profile::kTrueColor},
      {nullptr, "truecolor", "xterm", false, Profile::kNoColor},
  };
  for (const auto& c : cases) {
    // Null removes the variable. All three are written in every round, so neither the previous
    // case nor the developer's shell shows through.
    c.noColor ? nemta::testing::setEnv("NO_COLOR", c.noColor)
              : nemta::testing::unsetEnv("NO_COLOR");
    c.colorterm ? nemta::testing::setEnv("COLORTERM", c.colorterm)
                : nemta::testing::unsetEnv("COLORTERM");
    c.term ? nemta::testing::setEnv("TERM", c.term) : nemta::testing::unsetEnv("TERM");
    EXPECT_EQ(detectProfile(c.tty), c.want) << (c.colorterm ? c.colorterm : "-");
  }
  nemta::testing::unsetEnv("NO_COLOR");
}

TEST_F(StyleTest, Rule2EveryLineIsStyledAndFilledToTheWidest) {
  // The tab becomes four spaces, which makes the last line the widest at 6 cells; the others are
  // filled to 6. The carriage return disappears.
  const std::string out = Style().bold().render("ab\nabcd\r\nx\ty");
  EXPECT_EQ(out, "\x1b[1mab    \x1b[0m\n\x1b[1mabcd  \x1b[0m\n\x1b[1mx    y\x1b[0m");
}

TEST_F(StyleTest, Rule3WidthCountsCellsOfTheWidestLine) {
  EXPECT_EQ(width("中文\nabc"), 4);
  // Escapes take no cells: 2 for the pin, 1 for the space and 2 for "ok" make 5.
  EXPECT_EQ(width("\x1b[1m📌\x1b[0m ok"), 5);
  // The variation selector asks for the emoji form, which takes two cells; the bare heart takes
  // one.
  EXPECT_EQ(width("❤\uFE0F"), 2);
  EXPECT_EQ(width("❤"), 1);
  EXPECT_EQ(width("e\u0301"), 1);
  // The empty line after the last line feed counts.
  EXPECT_EQ(height("a\nb\n"), 3);
}

TEST_F(StyleTest, Rule4WidthWrapsAtTheInnerWidthAndFills) {
  // The first two words need 6 + 1 + 7 = 14 cells, more than 10, so each word gets its own line.
  EXPECT_EQ(plain(Style().width(10).render("привет большой мир")),
            "привет    \nбольшой   \nмир       ");
  // The width includes the padding: 8 - 2 leaves 6 cells for text, and the long word is broken
  // there.
  EXPECT_EQ(plain(Style().width(8).padding(0, 1).render("abcdefghij")), " abcdef \n ghij   ");
  EXPECT_EQ(plain(Style().width(5).render("中文中文")), "中文 \n中文 ");
}

TEST_F(StyleTest, Rule5HeightAddsLinesAndRemovesNone) {
  EXPECT_EQ(plain(Style().height(3).render("a")), "a\n \n ");
  EXPECT_EQ(plain(Style().height(1).render("a\nb")), "a\nb");
}

TEST_F(StyleTest, Rule6MaxWidthCutsLast) {
  // Lines are filled to the widest before the cut, so "ab" ends as three cells, not two.
  EXPECT_EQ(plain(Style().maxWidth(3).render("abcdef\nab")), "abc\nab ");
  // The second character would need cells 3 and 4, so it is dropped whole and the result is 2
  // cells wide.
  EXPECT_EQ(plain(Style().maxWidth(3).render("中文")), "中");
  // The cut keeps the closing reset.
  EXPECT_EQ(Style().bold().maxWidth(2).render("abcd"), "\x1b[1mab\x1b[0m");
}

TEST_F(StyleTest, Rule7MaxHeightDropsLinesLast) {
  // Padding makes four lines, blank, a, b, blank, of which the first two stay: the limit applies
  // after padding.
  EXPECT_EQ(plain(Style().maxHeight(2).padding(1, 0).render("a\nb")), " \na");
}

TEST_F(StyleTest, Rule8PaddingIsPaintedInTheBackground) {
  const std::string out = Style().background(Color("#000000")).padding(1, 2).render("x");
  EXPECT_EQ(plain(out), "     \n  x  \n     ");
  // Every line opens the background itself, the blank ones included; otherwise the padding would
  // show as gaps.
  for (auto line : splitLines(out))
    EXPECT_TRUE(line.starts_with("\x1b[48;2;0;0;0m")) << line;
}

TEST_F(StyleTest, Rule9BorderFramesThePaddedText) {
  // The border goes outside the padding: 2 cells of text and 2 of padding give 4 dashes.
  const std::string out = Style().roundedBorder(Color("#a78bfa")).padding(0, 1).render("ab\nc");
  EXPECT_EQ(plain(out), "╭────╮\n│ ab │\n│ c  │\n╰────╯");
  EXPECT_TRUE(out.starts_with("\x1b[38;2;167;139;250m╭"));
}

TEST_F(StyleTest, Rule10JoinIsTopAligned) {
  // Shorter blocks get blank lines below and narrower lines get spaces, so each row has 2 + 1 + 3
  // = 6 cells.
  EXPECT_EQ(joinHorizontal({"a\nbb\nc", "│\n│", "xyz"}), "a │xyz\nbb│   \nc     ");
  EXPECT_EQ(joinHorizontal({"\x1b[1mab\x1b[0m", "c"}), "\x1b[1mab\x1b[0mc");
}

TEST_F(StyleTest, Rule11PlaceCentresWithTheOddCellRightAndDown) {
  // Of 3 spare columns 1 goes left and 2 right; of 3 spare rows 1 goes above and 2 below.
  EXPECT_EQ(place(5, 4, "ab"), "     \n ab  \n     \n     ");
  // Content larger than the box is not cut, only filled to its own widest line.
  EXPECT_EQ(place(2, 1, "abcd\nx"), "abcd\nx   ");
  EXPECT_EQ(place(4, 1, "中"), " 中 ");
}

TEST_F(StyleTest, InnerResetsDoNotEndTheOuterStyle) {
  const std::string inner = Style().foreground(Color("#ff0000")).render("a");
  const std::string out = Style().background(Color("#000000")).render(inner + "b");
  // The reset after "a" would also end the outer background, so that is opened again before "b".
  EXPECT_EQ(out, "\x1b[48;2;0;0;0m\x1b[38;2;255;0;0ma\x1b[0m\x1b[48;2;0;0;0mb\x1b[0m");
}

TEST(StyleText, CutNeverSplitsAnEscapeOrAWideCharacter) {
  struct Case {
    std::string in;
    int cells;
    std::string want;
  };
  // Escapes beyond the cut are kept, so styles and links still get closed. A wide character that
  // fits only by half is left out, and the joined family counts as one character of two cells.
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"a中b", 2, "a"},
      {"\x1b[1mab\x1b[0m", 1, "\x1b[1ma\x1b[0m"},
      {"\x1b]8;;http://x\x07link\x1b]8;;\x07", 2, "\x1b]8;;http://x\x07li\x1b]8;;\x07"},
      {"👨\u200D👩\u200D👧x", 2, "👨\u200D👩\u200D👧"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cut(c.in, c.cells), c.want) << c.in;
}

TEST(StyleText, WrapBreaksAtSpacesAndInsideLongWords) {
  struct Case {
    std::string in;
    int cells;
    std::string want;
  };
  // The space at a break is dropped. A word longer than the line first moves to a new line and is
  // then split, as "cdefgh" is. An escape after a dropped space stays.
  const Case cases[] = {
      {"one two three", 7, "one two\nthree"},
      {"abcdefgh", 3, "abc\ndef\ngh"},
      {"ab cdefgh", 5, "ab\ncdefg\nh"},
      {"a\nb c", 1, "a\nb\nc"},
      {"\x1b[1mone two\x1b[0m", 3, "\x1b[1mone\ntwo\x1b[0m"},
      {"hello \x1b[0m", 5, "hello\x1b[0m"},
      {"中文字", 4, "中文\n字"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrap(c.in, c.cells), c.want) << c.in;
}

}  // namespace
}  // namespace nemta::style

namespace nemta::style {
namespace {

// Where cells hold one UTF-16 unit, every mark of the screen has a stand-in
// inside the BMP, one cell wide and unlike every other; elsewhere the emoji.
// Marked runs go on and off around the text they cover; the line's own
// styles, resets and links inside and around them stay as they were.
TEST(StyleText, HighlightKeepsTheLinesOwnStyles) {
  using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::string on = "\x1b[7m";
  struct Case {
    std::string line;
    Runs runs;
    std::string want;
  };
  // Offsets are bytes of the visible text, end excluded, and escapes do not count: in the dimmed
  // "ab" followed by "cd", the run 1 to 3 covers "b" and "c".
  const Case cases[] = {
      {"abc abc", {{0, 3}, {4, 7}}, "\x1b[7mabc\x1b[0m \x1b[7mabc\x1b[0m"},
      {"xабвx", {{1, 7}}, "x\x1b[7mабв\x1b[0mx"},  // byte offsets of whole letters
      // A run ends with the line's pen put back; its reset inside the run
      // turns the mark on again.
      {"\x1b[2mab\x1b[0mcd", {{1, 3}}, "\x1b[2ma\x1b[7mb\x1b[0m\x1b[7mc\x1b[0md"},
      {"\x1b[1mab", {{0, 1}}, "\x1b[7m\x1b[1m\x1b[7ma\x1b[0m\x1b[1mb"},
      // Links are no style: they go on as they were.
      {"\x1b]8;;https://a/\x1b\\ab\x1b]8;;\x1b\\",
       {{0, 2}},
       "\x1b[7m\x1b]8;;https://a/\x1b\\ab\x1b[0m\x1b]8;;\x1b\\"},
      {"abc", {{1, 1}, {2, 3}}, "ab\x1b[7mc\x1b[0m"},  // an empty run marks nothing
      {"abc", {}, "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(highlight(c.line, c.runs, on), c.want) << c.line;
  // Ties the literal above to what a reversed Style really writes.
  EXPECT_EQ(Style().reverse().sgr(), on);
}

TEST(Symbols, StandInsFitAConsoleCellAndDifferFromEachOther) {
  // A new symbol is checked here only once it is added to this list.
  const Symbol all[] = {Symbol::kNotifyOn, Symbol::kNotifyOff, Symbol::kAttachment,
                        Symbol::kPinned,   Symbol::kEncrypted, Symbol::kCall};
  useStandInSymbols(false);
  for (Symbol s : all) {
    const text::Rune r = text::decodeRune(symbol(s), 0);
    // Above 0xFFFF a character needs two UTF-16 units, more than such a cell can hold.
    EXPECT_GT(r.cp, 0xFFFFu) << symbol(s);
    EXPECT_EQ(text::displayWidth(symbol(s)), 2) << symbol(s);
  }
  useStandInSymbols(true);
  std::set<std::string_view> seen;
  for (Symbol s : all) {
    const text::Rune r = text::decodeRune(symbol(s), 0);
    EXPECT_LE(r.cp, 0xFFFFu) << symbol(s);
    EXPECT_EQ(r.size, symbol(s).size()) << symbol(s);  // one character
    EXPECT_EQ(text::displayWidth(symbol(s)), 1) << symbol(s);
    // insert() reports false for a symbol already seen, so two equal ones fail here.
    EXPECT_TRUE(seen.insert(symbol(s)).second) << symbol(s);
  }
  // The switch is global, so the emoji are put back for later tests.
  useStandInSymbols(false);
}

}  // namespace
}  // namespace nemta::style
