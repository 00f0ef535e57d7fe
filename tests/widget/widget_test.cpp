// The text input and the viewport.
#include <gtest/gtest.h>

#include <algorithm>

#include "style/caret.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"
#include "widget/textinput.hpp"
#include "widget/viewport.hpp"

namespace nemta::widget {
namespace {

term::KeyMsg key(std::string name) {
  return {std::move(name), false};
}
term::KeyMsg paste(std::string text) {
  return {"[" + text + "]", true};
}

// The field's text with "|" where the caret is.
std::string shown(TextInput& in) {
  std::string v = in.view();
  std::string out;
  for (std::size_t at = 0; at < v.size();) {
    if (v.compare(at, style::kCaret.size(), style::kCaret) == 0) {
      out += '|';
      at += style::kCaret.size();
    } else if (std::size_t n = text::escapeLength(v, at)) {
      at += n;
    } else {
      out += v[at++];
    }
  }
  return out;
}

TextInput field() {
  TextInput in;
  in.prompt = "› ";
  in.placeholder = "Сообщение…";
  in.focus();
  return in;
}

TEST(TextInput, TypesEditsAndMoves) {
  struct Step {
    std::string key;
    std::string want;
  };
  const Step steps[] = {
      {"П", "› П|"},
      {"р", "› Пр|"},
      {"и", "› При|"},
      {" ", "› При |"},
      {"в", "› При в|"},
      {"left", "› При |в"},
      {"home", "› |При в"},
      {"right", "› П|ри в"},
      {"delete", "› П|и в"},
      {"end", "› Пи в|"},
      {"backspace", "› Пи |"},
      {"ctrl+a", "› |Пи "},
      {"ctrl+e", "› Пи |"},
      {"q", "› Пи q|"},
      {"alt+backspace", "› Пи |"},
      {"a", "› Пи a|"},
      {"ctrl+w", "› Пи |"},
      {"ctrl+w", "› |Сообщение…"},
      {"x", "› x|"},
      {"y", "› xy|"},
      {"left", "› x|y"},
      {"ctrl+k", "› x|"},
      {"ctrl+u", "› |Сообщение…"},
  };
  TextInput in = field();
  for (const auto& s : steps) {
    in.update(key(s.key));
    EXPECT_EQ(shown(in), s.want) << "after " << s.key;
  }
}

TEST(TextInput, MovesByWords) {
  TextInput in = field();
  in.setValue("один два  три");
  in.update(key("alt+left"));
  EXPECT_EQ(in.position(), 10);
  in.update(key("alt+left"));
  EXPECT_EQ(in.position(), 5);
  in.update(key("alt+right"));
  EXPECT_EQ(in.position(), 8);
  in.update(key("alt+d"));
  EXPECT_EQ(in.value(), "один два");
}

TEST(TextInput, IgnoresKeysWithoutFocusAndNamedKeys) {
  TextInput in = field();
  in.blur();
  EXPECT_FALSE(in.update(key("a")));
  EXPECT_EQ(in.value(), "");
  EXPECT_EQ(shown(in), "› Сообщение…");  // no caret
  in.focus();
  for (const char* k : {"up", "esc", "enter", "tab", "ctrl+c", "f1", "alt+j"}) {
    EXPECT_FALSE(in.update(key(k))) << k;
  }
  EXPECT_EQ(in.value(), "");
}

TEST(TextInput, PastesWithoutControlsWithinTheLimit) {
  TextInput in = field();
  in.charLimit = 12;
  in.update(paste("строка\r\nдве\x1b[2J\x07"));
  EXPECT_EQ(in.value(), "строка две[2");
  EXPECT_EQ(in.leftOut(), 1);  // the "J"; the controls count for nothing
  in.update(key("z"));
  EXPECT_EQ(in.value(), "строка две[2");  // full
  EXPECT_EQ(in.leftOut(), 1);
  in.update(key("left"));
  EXPECT_EQ(in.leftOut(), 0);
  in.setValue("a\u202Eb\tc\nd");
  EXPECT_EQ(in.value(), "ab c d");
}

TEST(TextInput, ScrollsToKeepTheCaretInView) {
  TextInput in = field();
  in.setWidth(5);
  in.setValue("abcdefghij");
  EXPECT_EQ(shown(in), "› ghij|");  // the caret takes a cell of its own
  in.update(key("home"));
  EXPECT_EQ(shown(in), "› |abcde");
  for (int i = 0; i < 6; ++i)
    in.update(key("right"));
  EXPECT_EQ(shown(in), "› cdef|g");
  in.setValue("中文中文中文");
  EXPECT_EQ(text::displayWidth(shown(in)), 2 + 4 + 1);  // prompt, two wide characters, caret
  // A cell for the caret and none for the wide character after it: the
  // caret is still drawn.
  in.setWidth(1);
  in.update(key("home"));
  EXPECT_EQ(shown(in), "› |");
}

// A long paste shows its end with the caret after it, and editing deep in
// it keeps the window where the caret is (zero-width marks ride along).
// The caret moves and deletes by grapheme cluster: a family, a flag, a
// heart with its variation selector or a thumb with its skin tone is one
// character to the keys, and the limit never cuts one.
TEST(TextInput, EditsWholeClusters) {
  const std::string family = "👨\u200d👩\u200d👧";
  const std::string heart = "❤\uFE0F";
  const std::string thumb = "👍🏽";
  const std::string flag = "🇷🇺";
  struct Row {
    std::string text;  // typed, then the keys from the end
    std::vector<std::string> keys;
    std::string want;  // "|" at the caret
  };
  const std::vector<Row> rows = {
      {"a" + family + "b", {"left", "left", "delete"}, "a|b"},
      {"a" + family + "b", {"left", "backspace"}, "a|b"},
      {"x" + flag, {"backspace"}, "x|"},
      {"x" + heart, {"backspace"}, "x|"},
      {"x" + thumb + "y", {"left", "left"}, "x|" + thumb + "y"},
      {"x" + thumb + "y", {"home", "right", "right"}, "x" + thumb + "|y"},
      {"e\u0301" + flag + flag, {"home", "delete", "right", "delete"}, flag + "|"},
      {"раз " + family + family, {"ctrl+w"}, "раз |"},
      {family + " два", {"home", "alt+d"}, "| два"},
      {"a" + family, {"alt+left", "alt+right"}, "a" + family + "|"},
  };
  for (const Row& row : rows) {
    TextInput in = field();
    in.update(paste(row.text));
    for (const std::string& k : row.keys)
      in.update(key(k));
    EXPECT_EQ(shown(in), "› " + row.want) << row.text;
  }
}

// Found by the fuzzer: a letter typed before a lone combining mark takes
// it, and the caret must not stay between them (it was drawn nowhere).
TEST(TextInput, ALetterTypedBeforeACombiningMarkTakesIt) {
  TextInput in = field();
  in.setWidth(10);
  in.update(paste("\u034D"));
  in.update(key("home"));
  in.update(key("B"));
  EXPECT_EQ(shown(in), "› B\u034D|");
  in.update(key("backspace"));
  EXPECT_EQ(in.value(), "");
}

// The whole text selected (the find line's last query): a letter or a
// paste replaces it, Backspace removes it, a move keeps it.
TEST(TextInput, ASelectedTextIsReplacedByWhatIsTyped) {
  struct Row {
    std::string key;
    bool paste;
    std::string want;
  };
  for (const Row& row : {Row{"ж", false, "› ж|"}, Row{"два", true, "› два|"},
                         Row{"backspace", false, "› |Сообщение…"}, Row{"left", false, "› ра|з"}}) {
    TextInput in = field();
    in.setValue("раз");
    in.selectAll();
    in.update(row.paste ? paste(row.key) : key(row.key));
    EXPECT_FALSE(in.allSelected()) << row.key;
    EXPECT_EQ(shown(in), row.want) << row.key;
  }
}

// The caret finds cluster boundaries near it, not from the line's start:
// stepping left and right through random texts of letters, marks, joiners,
// emoji, flags and breaks stops exactly where segmenting the whole text
// from its start puts the boundaries.
TEST(TextInput, StepsMeetTheBoundariesOfTheWholeText) {
  const std::u32string pieces[] = {U"a", U"ж", U" ",          U"\u0301", U"\u200D",
                                   U"👨", U"👍", U"\U0001F3FD", U"\uFE0F", U"❤",
                                   U"🇷", U"🇺", U"\n",         U"中"};
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 200; ++round) {
    std::u32string text;
    const int n = 1 + static_cast<int>(next() % 40);
    for (int k = 0; k < n; ++k)
      text += pieces[next() % std::size(pieces)];
    std::vector<int> want{0};
    for (std::size_t at = 0; at < text.size();)
      want.push_back(static_cast<int>(at = text::nextCluster(text, at).end));
    std::string utf8;
    for (char32_t cp : text)
      text::appendUtf8(utf8, cp);
    TextInput in = field();
    in.multiLine = true;
    in.setWidth(200);
    in.update(paste(utf8));
    ASSERT_EQ(in.length(), static_cast<int>(text.size())) << "seed round " << round;
    std::vector<int> left{in.position()};
    for (std::size_t k = 0; k < text.size() && in.position() > 0; ++k) {
      in.update(key("left"));
      left.push_back(in.position());
    }
    std::reverse(left.begin(), left.end());
    EXPECT_EQ(left, want) << "round " << round;
    std::vector<int> right{in.position()};
    for (std::size_t k = 0; k < text.size() && in.position() < in.length(); ++k) {
      in.update(key("right"));
      right.push_back(in.position());
    }
    EXPECT_EQ(right, want) << "round " << round;
  }
}

TEST(TextInput, TheLimitCutsBetweenClusters) {
  const std::string family = "👨\u200d👩\u200d👧";  // five code points
  TextInput in = field();
  in.charLimit = 4;
  in.update(paste("ab" + family));
  EXPECT_EQ(in.value(), "ab");
  EXPECT_EQ(in.leftOut(), 5);
  in.charLimit = 8;
  in.update(paste(family + "🇷🇺"));
  EXPECT_EQ(in.value(), "ab" + family);  // the flag's pair would not fit whole
  EXPECT_EQ(in.leftOut(), 2);
}

// A cluster takes the cells it is drawn in: ❤️ and 👍🏽 two each, so the
// caret after them sits where the terminal puts the next character.
TEST(TextInput, ClustersTakeTheirCellsInRows) {
  TextInput in = field();
  in.multiLine = true;
  in.setWidth(6);
  in.update(paste("❤\uFE0F👍🏽abcd"));
  EXPECT_EQ(shown(in), "› ❤\uFE0F👍🏽a\n  bcd|");
  in.update(key("up"));  // the fourth cell is inside the thumb: before it
  EXPECT_EQ(shown(in), "› ❤\uFE0F|👍🏽a\n  bcd");
}

TEST(TextInput, LongPasteKeepsTheWindowAtTheCaret) {
  TextInput in = field();
  in.setWidth(6);
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "ab中";
  in.update(paste(text + "xyé"));
  EXPECT_EQ(shown(in), "› 中xyé|");
  in.update(key("backspace"));      // the letter with its combining mark, whole
  EXPECT_EQ(shown(in), "› 中xy|");  // the window moves only when the caret leaves it
  in.update(key("home"));
  EXPECT_EQ(shown(in), "› |ab中ab");
  in.update(key("ctrl+f"));
  in.update(key("ctrl+f"));
  in.update(key("ctrl+f"));
  in.update(key("ж"));
  EXPECT_EQ(shown(in), "› ab中ж|a");
  EXPECT_EQ(in.length(), 60000 + 2 + 1);
}

TextInput lines(int width, int rows = 5) {
  TextInput in = field();
  in.multiLine = true;
  in.maxRows = rows;
  in.setWidth(width);
  return in;
}

// A field of several lines: breaks from keys and pastes, rows that wrap,
// the caret moved between rows and lines, the rows shown.
TEST(TextInput, SeveralLinesKeepTheirBreaks) {
  TextInput in = lines(20);
  in.update(paste("раз\r\nдва\rтри\x1b[2J\tи"));
  EXPECT_EQ(in.value(), "раз\nдва\nтри[2J и");
  EXPECT_EQ(shown(in), "› раз\n  два\n  три[2J и|");
  EXPECT_EQ(in.rowsShown(), 3);
  in.setValue("");
  EXPECT_EQ(in.rowsShown(), 1);
  EXPECT_EQ(shown(in), "› |Сообщение…");

  struct Step {
    std::string key;
    std::string want;
  };
  const Step steps[] = {
      {"a", "› a|"},
      {"ctrl+j", "› a\n  |"},
      {"b", "› a\n  b|"},
      {"alt+enter", "› a\n  b\n  |"},
      {"ctrl+j", "› a\n  b\n  \n  |"},
      {"c", "› a\n  b\n  \n  c|"},
      {"up", "› a\n  b\n  |\n  c"},
      {"up", "› a\n  |b\n  \n  c"},
      {"end", "› a\n  b|\n  \n  c"},
      {"up", "› a|\n  b\n  \n  c"},
      {"up", "› a|\n  b\n  \n  c"},  // the first row: it stays
      {"home", "› |a\n  b\n  \n  c"},
      {"down", "› a\n  |b\n  \n  c"},
      {"backspace", "› a|b\n  \n  c"},  // joined to the line above
      {"ctrl+e", "› ab|\n  \n  c"},
      {"ctrl+k", "› ab|\n  c"},  // at a line's end: the break goes
      {"ctrl+k", "› ab|c"},
      {"ctrl+j", "› ab\n  |c"},
      {"ctrl+u", "› ab\n  |c"},  // at a line's start: nothing before it on the line
      {"backspace", "› ab|c"},
      {"ctrl+a", "› |abc"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(in.update(key(s.key))) << s.key;
    EXPECT_EQ(shown(in), s.want) << s.key;
  }
  EXPECT_EQ(in.value(), "abc");

  // One line: the arrows are not the field's.
  TextInput one = field();
  one.setValue("ab");
  EXPECT_FALSE(one.update(key("up")));
  one.update(key("ctrl+j"));
  EXPECT_EQ(one.value(), "ab");
  EXPECT_EQ(one.rowsShown(), 1);
  TextInput single = lines(20);
  single.setValue("ab");
  EXPECT_FALSE(single.update(key("down")));  // nowhere to go
}

TEST(TextInput, LongLinesWrapAndRowsScroll) {
  TextInput in = lines(5, 3);  // four cells a row and one for the caret
  in.setValue("abcdefghij");
  EXPECT_EQ(shown(in), "› abcd\n  efgh\n  ij|");
  in.update(key("up"));
  EXPECT_EQ(shown(in), "› abcd\n  ef|gh\n  ij");
  in.update(key("up"));
  in.update(key("end"));  // the line's end, two rows down
  EXPECT_EQ(shown(in), "› abcd\n  efgh\n  ij|");
  in.setValue("1\n2\n3\n4\n5");
  EXPECT_EQ(in.rowsShown(), 3);
  EXPECT_EQ(shown(in), "  3\n  4\n  5|");  // the last rows, where the caret is
  in.update(key("up"));
  in.update(key("up"));
  in.update(key("up"));
  EXPECT_EQ(shown(in), "  2|\n  3\n  4");
  in.update(key("ctrl+a"));
  in.update(key("up"));
  EXPECT_EQ(shown(in), "› |1\n  2\n  3");
  // Wide characters wrap whole; the caret keeps its column in cells.
  in.setValue("中文中文xy");
  EXPECT_EQ(shown(in), "› 中文\n  中文\n  xy|");
  in.update(key("up"));
  EXPECT_EQ(shown(in), "› 中文\n  中|文\n  xy");
}

// Between words where it can: a row ends after a blank; a word longer
// than a row is cut where it must.
TEST(TextInput, RowsWrapBetweenWords) {
  TextInput in = lines(9, 5);  // eight cells a row
  struct Case {
    const char* text;
    const char* rows;
  };
  const Case cases[] = {
      {"раз два три", "› раз два \n  три|"},
      {"один двадцать", "› один \n  двадцать|"},
      {"абвгдежзикл мн", "› абвгдежз\n  икл мн|"},
      {"a  b      c", "› a  b    \n    c|"},
  };
  for (const Case& c : cases) {
    in.setValue(c.text);
    EXPECT_EQ(shown(in), c.rows) << c.text;
  }
  // The caret moves along the rows as they are drawn.
  in.setValue("раз два три");
  in.update(key("up"));
  EXPECT_EQ(shown(in),
            "› раз|"
            " два \n  три");
}

TEST(TextInput, LineBreaksCountTowardsTheLimit) {
  TextInput in = lines(20);
  in.charLimit = 5;
  in.update(paste("ab\r\ncd\nef"));
  EXPECT_EQ(in.value(), "ab\ncd");
  EXPECT_EQ(in.leftOut(), 3);  // the break and "ef"
  in.update(key("ctrl+j"));
  EXPECT_EQ(in.value(), "ab\ncd");
}

TEST(Viewport, KeepsTheOffsetInRangeAndCutsTheWindow) {
  Viewport vp(6, 3);
  vp.setContent("one\ntwo\nthree\nfour\nfive");
  EXPECT_EQ(vp.maxYOffset(), 2);
  vp.setYOffset(10);
  EXPECT_EQ(vp.yOffset(), 2);
  EXPECT_TRUE(vp.atBottom());
  EXPECT_EQ(vp.view(), "three \nfour  \nfive  ");
  vp.setYOffset(-4);
  EXPECT_EQ(vp.yOffset(), 0);
  EXPECT_FALSE(vp.atBottom());
  vp.setContent("a very long line\nb");
  EXPECT_EQ(vp.view(), "a very\nb     \n      ");
  EXPECT_TRUE(vp.atBottom());
  vp.setSize(6, 1);
  vp.gotoBottom();
  EXPECT_EQ(vp.view(), "b     ");
}

}  // namespace
}  // namespace nemta::widget
