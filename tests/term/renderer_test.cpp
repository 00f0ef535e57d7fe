// The renderer writes only what changed, with as few bytes as it can.
#include "term/renderer.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "style/text.hpp"

namespace nemta::term {
namespace {

std::string screen(int rows, char fill = '.') {
  std::vector<std::string> lines(static_cast<std::size_t>(rows), std::string(10, fill));
  return style::joinLines(lines);
}

int count(const std::string& s, const std::string& pattern) {
  std::regex re(pattern);
  return static_cast<int>(
      std::distance(std::sregex_iterator(s.begin(), s.end(), re), std::sregex_iterator()));
}

const char* const kJump = R"(\x1b\[\d+;\d+H)";
const char* const kSgr = R"(\x1b\[[\d;]*m)";

TEST(Renderer, UnchangedFrameWritesNothing) {
  Renderer r;
  const std::string frame = screen(5);
  EXPECT_FALSE(r.render(frame, 10, 5).empty());
  EXPECT_EQ(r.render(frame, 10, 5), "");
}

TEST(Renderer, OneCellChangeIsOneJumpAndThatCell) {
  Renderer r;
  std::string frame = screen(5);
  r.render(frame, 10, 5);
  frame[2 * 11 + 4] = 'X';  // row 2, column 4
  EXPECT_EQ(r.render(frame, 10, 5), "\x1b[3;5HX");

  const std::string styled = "\x1b[1;38;2;255;0;0mY\x1b[0m";
  std::string frame2 = frame.substr(0, 3 * 11 + 6) + styled + frame.substr(3 * 11 + 7);
  const std::string out = r.render(frame2, 10, 5);
  EXPECT_EQ(count(out, kJump), 1);
  EXPECT_LE(count(out, kSgr), 1);
  EXPECT_EQ(out, "\x1b[4;7H\x1b[1;38;2;255;0;0mY");
}

TEST(Renderer, ChangedRowAmongSixtyWritesOnlyItsRun) {
  Renderer r;
  std::vector<std::string> lines(60, std::string(100, 'a'));
  r.render(style::joinLines(lines), 100, 60);
  lines[37].replace(40, 5, "bbbbb");
  const std::string out = r.render(style::joinLines(lines), 100, 60);
  EXPECT_EQ(out, "\x1b[38;41Hbbbbb");
}

TEST(Renderer, NearbyChangesShareOneJump) {
  Renderer r;
  std::string line(40, 'a');
  r.render(line, 40, 1);
  line[5] = 'x';
  line[8] = 'y';   // a gap of two: rewritten rather than jumped
  line[30] = 'z';  // far: its own jump
  EXPECT_EQ(r.render(line, 40, 1), "\x1b[1;6Hxaay\x1b[21Cz");
}

TEST(Renderer, TypingALetterAtTheCaretCostsAByte) {
  Renderer r;
  const std::string before = "list\n> ab" + std::string(kCursorMarker) + "\nstatus";
  const std::string after = "list\n> abc" + std::string(kCursorMarker) + "\nstatus";
  const std::string first = r.render(before, 20, 3);
  EXPECT_NE(first.find("\x1b[?25h"), std::string::npos);  // caret shown
  EXPECT_NE(first.find("\x1b[2;5H\x1b[?25h"), std::string::npos);
  EXPECT_EQ(r.render(after, 20, 3), "c");
}

TEST(Renderer, CursorIsHiddenWithoutACaret) {
  Renderer r;
  r.render("a" + std::string(kCursorMarker), 5, 1);
  EXPECT_EQ(r.render("a", 5, 1), "\x1b[?25l");
  EXPECT_EQ(r.render("a", 5, 1), "");
}

TEST(Renderer, ShorterLineIsErasedToTheEnd) {
  Renderer r;
  r.render("abcdefgh\nxyz", 10, 2);
  EXPECT_EQ(r.render("ab\nxyz", 10, 2), "\x1b[1;3H\x1b[K");
  EXPECT_EQ(r.render("\nxyz", 10, 2), "\r\x1b[K");
}

TEST(Renderer, StyleChangesAreMinimal) {
  Renderer r;
  r.render("\x1b[1mab\x1b[0m", 5, 1);
  // Adding a colour keeps bold; dropping bold needs a reset.
  EXPECT_EQ(r.render("\x1b[1mab\x1b[31mc\x1b[0m", 5, 1), "\x1b[31mc");
  EXPECT_EQ(r.render("\x1b[1mab\x1b[0mc", 5, 1), "\x1b[D\x1b[0mc");
}

TEST(Renderer, WideCharactersAreWrittenWhole) {
  Renderer r;
  r.render("a中b", 6, 1);
  EXPECT_EQ(r.render("a文b", 6, 1), "\x1b[3D文");
  // A wide character that does not fit in the last column is left out.
  const std::string out = r.render("abcde中", 6, 1);
  EXPECT_EQ(out.find("中"), std::string::npos);
}

TEST(Renderer, ResizeRepaintsEverything) {
  Renderer r;
  r.render("abc", 5, 1);
  const std::string out = r.render("abc", 6, 1);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("abc"), std::string::npos);
  r.invalidate();
  EXPECT_NE(r.render("abc", 6, 1).find("\x1b[2J"), std::string::npos);
}

TEST(Renderer, LargeFramesAreSynchronized) {
  Renderer r;
  const std::string out = r.render(screen(20), 10, 20);
  EXPECT_TRUE(out.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
}

TEST(Renderer, OnlyStyleSequencesReachTheTerminal) {
  Renderer r;
  const std::string out = r.render("a\x1b]0;title\x07\x1b[2Jb\x1b[5;5Hc\rd", 10, 1);
  EXPECT_EQ(out.find("title"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[5;5H"), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_NE(out.find("abcd"), std::string::npos);
}

TEST(Renderer, TextPastTheScreenIsCut) {
  Renderer r;
  const std::string out = r.render("abcdefgh\nX\nY\nZ", 4, 2);
  EXPECT_NE(out.find("abcd"), std::string::npos);
  EXPECT_EQ(out.find('e'), std::string::npos);
  EXPECT_EQ(out.find('Y'), std::string::npos);
}

// Hyperlinks are a cell attribute: opened and closed exactly around their
// cells, never open across a jump, a row's end or the frame's end.
TEST(Renderer, LinksOpenAndCloseAroundTheirCells) {
  const std::string open = "\x1b]8;id=k1;https://x.example/a\x1b\\";
  const std::string close = "\x1b]8;;\x1b\\";
  Renderer r;
  r.render(screen(3), 10, 3);
  // Row 1: "..ab" linked, then dots.
  std::string frame = screen(3);
  frame.replace(11 + 2, 2, style::link("https://x.example/a", "k1", "ab"));
  EXPECT_EQ(r.render(frame, 10, 3), "\x1b[2;3H" + open + "ab" + close);
  EXPECT_EQ(r.render(frame, 10, 3), "");  // nothing changed

  // Back to dots: a move back on the row, no link.
  EXPECT_EQ(r.render(screen(3), 10, 3), "\x1b[2D..");

  // A link to the row's end and on to the next row, as wrapping leaves it,
  // and one cut by a jump: each closes before the cursor moves.
  Renderer cut;
  cut.render(screen(3), 10, 3);
  const auto lines = style::closeLinksPerLine(
      {"........" + std::string("\x1b]8;id=k2;https://y.example\x1b\\") + "cd",
       "ef" + close + "........", ".........."});
  const std::string out = cut.render(style::joinLines(lines), 10, 3);
  const std::string open2 = "\x1b]8;id=k2;https://y.example\x1b\\";
  EXPECT_EQ(out, "\x1b[?2026h\x1b[1;9H" + open2 + "cd" + close + "\x1b[2;1H" + open2 + "ef" +
                     close + "\x1b[?2026l");
  // Changes on both sides of linked cells that stay: two runs, no link.
  std::string frame2 = screen(3);
  frame2.replace(11 + 2, 2, style::link("https://x.example/a", "k1", "ab"));
  Renderer jump;
  jump.render(frame2, 10, 3);
  frame2[11 + 0] = 'X';
  frame2.back() = 'Y';
  const std::string after = jump.render(frame2, 10, 3);
  EXPECT_EQ(after.find("\x1b]8;"), std::string::npos);
}

// Long clusters and link addresses live in a pool that is emptied of what
// the screen no longer shows once it grows: cells that stayed keep theirs.
TEST(Renderer, TextsKeptAsideSurviveThePoolBeingEmptied) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // ZWJ
  const std::string still = style::link("https://x.example/still", "", "s") + family;
  Renderer r;
  std::string out;
  for (int i = 0; i < 5000; ++i) {
    const std::string moving =
        style::link("https://x.example/" + std::to_string(i), "", "m") + std::to_string(i);
    out = r.render(still + "\n" + moving, 20, 2);
    // Row 0 never changes, so it is never written again, before or after
    // the pool is emptied.
    if (i > 0 && out.find(family) != std::string::npos) {
      ADD_FAILURE() << "row 0 written again at frame " << i;
      break;
    }
  }
  // Row 0 changes after the pool was emptied several times: the cells left
  // as they were still name the right texts, and the run rewritten shows it.
  out = r.render(style::link("https://x.example/still", "", "t") + family + "!\n", 20, 2);
  EXPECT_NE(out.find(";https://x.example/still\x1b\\t"), std::string::npos) << out;
  // (The cluster's width is uncertain: what follows is placed absolutely.)
  EXPECT_NE(out.find(family + "\x1b[1;4H!"), std::string::npos) << out;
}

// After a cluster whose width terminals disagree on, the next cell and the
// caret are placed with an absolute move, and the cluster goes over blanks; a lone emoji or a
// letter with a combining mark is measured alike everywhere and needs none.
TEST(Renderer, CellsAfterAClusterOfUncertainWidthArePlacedAbsolutely) {
  struct Row {
    std::string cluster;
    bool moved;
  };
  const std::vector<Row> rows = {
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", true},  // a ZWJ family
      {"\xE2\x9D\xA4\xEF\xB8\x8F", true},                      // ❤️
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", true},              // 👍🏽
      {"\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA", true},              // 🇷🇺
      {"\xF0\x9F\x91\x8D", false},                             // 👍 alone
      {"e\xCC\x81", false},                                    // é, combining
  };
  for (const Row& row : rows) {
    const int width = row.cluster == "e\xCC\x81" ? 1 : 2;
    const std::string after = "\x1b[1;" + std::to_string(2 + width + 1) + "H";
    Renderer r;
    std::string out = r.render("ab" + row.cluster + "c", 20, 1);
    EXPECT_EQ(out.find(row.cluster + after + "c") != std::string::npos, row.moved) << out;
    // Its cells are blanked before it, so a terminal that draws it narrower
    // shows a blank after it rather than what was there.
    EXPECT_EQ(out.find("ab  \x1b[1;3H" + row.cluster) != std::string::npos, row.moved) << out;
    // The caret right after it, as after an emoji just typed.
    Renderer field;
    out = field.render("ab" + row.cluster + std::string(kCursorMarker), 20, 1);
    EXPECT_EQ(out.find(row.cluster + after) != std::string::npos, row.moved) << out;
  }
}

TEST(Renderer, OnlyWebAddressesBecomeLinks) {
  const std::string hostile[] = {
      "javascript:alert(1)", "file:///etc/passwd", "https://x.example/" + std::string(3000, 'a'),
      "https://x.example/\xd0\xbf",  // not printable ASCII: must come encoded
  };
  for (const std::string& url : hostile) {
    Renderer r;
    const std::string frame = "\x1b]8;id=a;" + url + "\x1b\\ab\x1b]8;;\x1b\\";
    const std::string out = r.render(frame, 10, 1);
    EXPECT_EQ(out.find("\x1b]8;"), std::string::npos) << url.substr(0, 40);
    EXPECT_NE(out.find("ab"), std::string::npos);
  }
  // An address cut short by BEL inside it is no link, and what follows is
  // text, never a sequence of its own.
  Renderer r;
  const std::string out = r.render("\x1b]8;;http://a\x1b]8;;x\x07zz", 10, 1);
  EXPECT_EQ(out.find("\x1b]8;"), std::string::npos);
  // A link's id is letters, digits, '-' and '_' only.
  Renderer ids;
  EXPECT_EQ(ids.render("\x1b]8;id=a:b;https://x.example\x1b\\ab", 10, 1).find("\x1b]8;"),
            std::string::npos);
  // Non-ASCII bytes of an address are percent-encoded when it is drawn.
  EXPECT_EQ(style::link("https://x.example/п", "a", "t"),
            "\x1b]8;id=a;https://x.example/%D0%BF\x1b\\t\x1b]8;;\x1b\\");
}

}  // namespace
}  // namespace nemta::term
