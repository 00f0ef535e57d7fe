// The text input's editing and drawing.
#include "widget/textinput.hpp"

#include <algorithm>
#include <climits>

#include "style/caret.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace nemta::widget {
namespace {

// Tabs need no test here, as insert() has already made them blanks.
bool isSpace(char32_t cp) {
  return cp == ' ' || cp == '\n';
}

// One typed character: a key name that is a single printable code point.
// A character typed with no modifier (a shifted one comes as itself).
bool typedChar(const term::Key& k, char32_t& cp) {
  if (k.code != term::KeyCode::kRune || k.mods != 0) return false;
  if (k.rune < 0x20 || k.rune == 0x7f || (k.rune >= 0x80 && k.rune <= 0x9f)) return false;
  cp = k.rune;
  return true;
}

// What the field answers without taking text (a chat it may not write to),
// and what clears a selected text.
constexpr term::KeySet kNewLineKeys = "ctrl+j alt+enter";
constexpr term::KeySet kClearingKeys = "backspace ctrl+h delete ctrl+d";
constexpr term::Key kBreakLine = *term::keyNamed("ctrl+j");

}  // namespace

void TextInput::setValue(std::string_view s) {
  selected_ = false;
  text_.clear();
  pos_ = offset_ = 0;
  insert(s);
}

void TextInput::setValueWhole(std::string_view s) {
  const int limit = charLimit;
  charLimit = 0;
  setValue(s);
  charLimit = limit;
}

std::string TextInput::value() const {
  std::string out;
  for (char32_t cp : text_)
    text::appendUtf8(out, cp);
  return out;
}

// A new width changes where rows wrap and how much of a line shows, so the offset is worked out
// anew.
void TextInput::setWidth(int cells) {
  width_ = cells;
  keepCaretInView();
}

void TextInput::setPosition(int pos) {
  pos_ = snapBack(std::clamp(pos, 0, length()));
  keepCaretInView();
}

int TextInput::lineStartOf(int i) const {
  while (i > 0 && text_[static_cast<std::size_t>(i - 1)] != '\n')
    --i;
  return i;
}

int TextInput::clusterEnd(int i) const {
  if (i >= length()) return length();
  return static_cast<int>(text::nextCluster(chars(), static_cast<std::size_t>(i)).end);
}

int TextInput::snapBack(int i) const {
  if (i >= length()) return length();
  // Back to a boundary no rule can move (a line break, or between two
  // plain letters), a few code points in common text; from there the
  // clusters are found forwards. A long run of emoji or marks goes back to
  // the line's start.
  constexpr int kLookBack = 256;
  auto certain = [&](int j) {
    if (j <= 0) return true;
    const char32_t before = text_[static_cast<std::size_t>(j - 1)];
    const char32_t at = text_[static_cast<std::size_t>(j)];
    return before == '\n' || at == '\n' ||
           (text::plainCodePoint(before) && text::plainCodePoint(at));
  };
  int at = i;
  while (!certain(at) && i - at < kLookBack)
    --at;
  if (!certain(at)) at = lineStartOf(at);
  while (at < i) {
    const int next = clusterEnd(at);
    if (next > i) break;
    at = next;
  }
  return at;
}

int TextInput::snapAhead(int i) const {
  const int at = snapBack(i);
  return at == i ? i : clusterEnd(at);
}

void TextInput::insert(std::string_view s) {
  // Past the limit the text is only counted, so a long paste into a short
  // field costs only what fits and the user can be told what did not.
  const std::size_t room =
      charLimit > 0 ? static_cast<std::size_t>(std::max(0, charLimit - length())) : s.size();
  std::vector<char32_t> add;
  add.reserve(std::min(room, s.size()));
  std::size_t over = 0;
  char32_t firstOver = 0;  // the first code point left out
  for (std::size_t at = 0; at < s.size();) {
    text::Rune r = text::decodeRune(s, at);
    at += r.size;
    if (!r.valid) continue;
    if (r.cp == '\r' && at < s.size() && s[at] == '\n') continue;  // CR LF is one break
    char32_t kept = 0;
    if (r.cp == '\n' || r.cp == '\r') {
      kept = multiLine ? U'\n' : U' ';
    } else if (r.cp == '\t') {
      kept = ' ';
    } else if (r.cp >= 0x20 && r.cp != 0x7f && !(r.cp >= 0x80 && r.cp <= 0x9f) &&
               !(r.cp >= 0x202A && r.cp <= 0x202E) && !(r.cp >= 0x2066 && r.cp <= 0x2069)) {
      kept = r.cp;
    }
    if (kept == 0) continue;
    if (add.size() < room) {
      add.push_back(kept);
    } else {
      if (over == 0) firstOver = kept;
      ++over;
    }
  }
  if (over > 0 && !add.empty()) {
    // The cut goes between clusters: a family or a flag is kept whole or
    // left out whole.
    std::u32string joined(add.begin(), add.end());
    joined += firstOver;
    std::size_t keep = 0;
    for (std::size_t at = 0; at < add.size();) {
      at = text::nextCluster(joined, at).end;
      if (at <= add.size()) keep = at;
    }
    over += add.size() - keep;
    add.resize(keep);
  }
  leftOut_ = static_cast<int>(std::min<std::size_t>(over, INT_MAX));
  text_.insert(text_.begin() + pos_, add.begin(), add.end());
  pos_ += static_cast<int>(add.size());
  // A letter typed before a combining mark takes the mark: the caret goes
  // after the cluster they make.
  pos_ = snapAhead(pos_);
  keepCaretInView();
}

void TextInput::erase(int from, int to) {
  from = std::clamp(from, 0, length());
  to = std::clamp(to, 0, length());
  if (from >= to) return;
  text_.erase(text_.begin() + from, text_.begin() + to);
  if (pos_ > to) {
    pos_ -= to - from;
  } else if (pos_ > from) {
    pos_ = from;
  }
  // What stood on either side may make one cluster now.
  pos_ = snapBack(pos_);
  if (!multiLine) offset_ = std::min(offset_, pos_);
  keepCaretInView();
}

int TextInput::wordLeft() const {
  int i = pos_;
  while (i > 0 && isSpace(text_[static_cast<std::size_t>(i - 1)]))
    --i;
  while (i > 0 && !isSpace(text_[static_cast<std::size_t>(i - 1)]))
    --i;
  return snapBack(i);
}

int TextInput::wordRight() const {
  int i = pos_;
  const int n = length();
  while (i < n && isSpace(text_[static_cast<std::size_t>(i)]))
    ++i;
  while (i < n && !isSpace(text_[static_cast<std::size_t>(i)]))
    ++i;
  return snapAhead(i);
}

std::vector<TextInput::Row> TextInput::rows() const {
  std::vector<Row> out;
  // A cell is kept for the caret after the text, as on one line.
  const int room = width_ > 1 ? width_ - 1 : INT_MAX;
  Row row;
  int cells = 0;
  // Where the row may end after a blank, and its cells up to there: a long
  // line wraps between words where it can, inside a word only where not.
  int breakAt = -1;
  int cellsAtBreak = 0;
  for (int i = 0; i < length();) {
    if (text_[static_cast<std::size_t>(i)] == '\n') {
      row.end = i;
      out.push_back(row);
      row = {i + 1, i + 1};
      cells = 0;
      breakAt = -1;
      ++i;
      continue;
    }
    const text::ClusterSpan c = text::nextCluster(chars(), static_cast<std::size_t>(i));
    if (cells + c.width > room && i > row.start) {
      const bool atBlank = breakAt > row.start;
      row.end = atBlank ? breakAt : i;
      out.push_back(row);
      row = {row.end, row.end};
      cells = atBlank ? cells - cellsAtBreak : 0;
      breakAt = -1;
    }
    cells += c.width;
    i = static_cast<int>(c.end);
    if (text_[static_cast<std::size_t>(i - 1)] == ' ') {
      breakAt = i;
      cellsAtBreak = cells;
    }
  }
  row.end = length();
  out.push_back(row);
  return out;
}

int TextInput::rowOf(const std::vector<Row>& rows, int pos) {
  // The first row starting after `pos` is found, and the one before it holds the caret. With rows
  // [0, 4) and [4, 6), position 4 is on row 1: a wrap point counts as the start of the lower row.
  const auto after = std::ranges::upper_bound(rows, pos, {}, &Row::start);
  return static_cast<int>(after - rows.begin()) - 1;
}

int TextInput::rowsShown() const {
  if (!multiLine) return 1;
  return std::clamp(static_cast<int>(rows().size()), 1, std::max(maxRows, 1));
}

// Goes by line breaks, not by wrapped rows, so on a long line this can lie several rows above the
// caret.
int TextInput::lineStart() const {
  int i = pos_;
  while (i > 0 && text_[static_cast<std::size_t>(i - 1)] != '\n')
    --i;
  return i;
}

int TextInput::lineEnd() const {
  int i = pos_;
  while (i < length() && text_[static_cast<std::size_t>(i)] != '\n')
    ++i;
  return i;
}

bool TextInput::moveRow(int by) {
  const std::vector<Row> all = rows();
  const int from = rowOf(all, pos_);
  const int to = from + by;
  if (to < 0 || to >= static_cast<int>(all.size())) return false;
  int column = 0;
  for (int i = all[static_cast<std::size_t>(from)].start; i < pos_;) {
    const text::ClusterSpan c = text::nextCluster(chars(), static_cast<std::size_t>(i));
    column += c.width;
    i = static_cast<int>(c.end);
  }
  const Row& row = all[static_cast<std::size_t>(to)];
  int at = row.start;
  for (int cells = 0; at < row.end;) {
    const text::ClusterSpan c = text::nextCluster(chars(), static_cast<std::size_t>(at));
    if (cells + c.width > column) break;
    cells += c.width;
    at = static_cast<int>(c.end);
  }
  // The end of a wrapped row is the next row's start: stay on this one.
  if (at == row.end && at < length() && text_[static_cast<std::size_t>(at)] != '\n' &&
      at > row.start) {
    --at;
  }
  setPosition(at);
  return true;
}

void TextInput::keepCaretInView() {
  if (multiLine) {
    const std::vector<Row> all = rows();
    const int row = rowOf(all, pos_);
    const int shown = std::max(maxRows, 1);
    if (row < offset_) offset_ = row;
    if (row >= offset_ + shown) offset_ = row - shown + 1;
    offset_ = std::clamp(offset_, 0, std::max(static_cast<int>(all.size()) - shown, 0));
    return;
  }
  offset_ = snapBack(std::min(offset_, length()));
  if (pos_ < offset_) offset_ = pos_;
  if (width_ <= 0) {
    offset_ = 0;
    return;
  }
  // The caret needs a cell of its own after the text before it: the first
  // shown code point is the earliest one from which the text up to the
  // caret takes fewer cells than the width. Walking back from the caret a
  // cluster at a time costs the visible width, however long the text is.
  int from = pos_;
  int cells = 0;
  while (from > offset_) {
    const int start = snapBack(from - 1);
    const int w = text::nextCluster(chars(), static_cast<std::size_t>(start)).width;
    if (cells + w >= width_) break;
    cells += w;
    from = start;
  }
  offset_ = from;
}

bool TextInput::update(const term::KeyMsg& key) {
  leftOut_ = 0;
  if (!focused_) return false;
  if (!takesText) {
    char32_t cp = 0;
    if (key.paste || typedChar(key.key, cp) || kNewLineKeys.contains(key.key)) return false;
  }
  if (selected_) {
    selected_ = false;
    char32_t cp = 0;
    if (key.paste || typedChar(key.key, cp)) {
      text_.clear();
      pos_ = offset_ = 0;
    } else if (kClearingKeys.contains(key.key)) {
      text_.clear();
      pos_ = offset_ = 0;
      return true;
    }
  }
  if (key.paste) {
    insert(key.text);
    return true;
  }
  for (const EditingKey& e : editingKeys()) {
    if (e.keys.contains(key.key)) return e.edit(*this);
  }
  char32_t cp = 0;
  if (!typedChar(key.key, cp)) return false;
  std::string one;
  text::appendUtf8(one, cp);
  insert(one);
  return true;
}

bool TextInput::breakLine() {
  return update(term::KeyMsg(kBreakLine));
}

// The table is the field's keys: update() dispatches through it, and the
// key help shows it. In a field of several lines the line keys work on the
// caret's line; in one line, on the whole text.
const TextInput::EditingKey TextInput::kEditingKeys[] = {
    {"left ctrl+b", "на знак влево",
     [](TextInput& t) {
       t.setPosition(t.pos_ - 1);
       return true;
     }},
    {"right ctrl+f", "на знак вправо",
     [](TextInput& t) {
       t.setPosition(t.clusterEnd(t.pos_));
       return true;
     }},
    {"alt+left alt+b ctrl+left", "на слово влево",
     [](TextInput& t) {
       t.setPosition(t.wordLeft());
       return true;
     }},
    {"alt+right alt+f ctrl+right", "на слово вправо",
     [](TextInput& t) {
       t.setPosition(t.wordRight());
       return true;
     }},
    {"home ctrl+a", "в начало строки",
     [](TextInput& t) {
       t.setPosition(t.multiLine ? t.lineStart() : 0);
       return true;
     }},
    {"end ctrl+e", "в конец строки",
     [](TextInput& t) {
       t.setPosition(t.multiLine ? t.lineEnd() : t.length());
       return true;
     }},
    // With one row the arrows are not the field's.
    {"up", "на строку выше в тексте из строк",
     [](TextInput& t) { return t.multiLine && t.rows().size() >= 2 && (t.moveRow(-1), true); }},
    {"down", "на строку ниже",
     [](TextInput& t) { return t.multiLine && t.rows().size() >= 2 && (t.moveRow(1), true); }},
    {"ctrl+j alt+enter", "новая строка",
     [](TextInput& t) {
       if (!t.multiLine) return false;
       t.insert("\n");
       return true;
     }},
    {"backspace", "стереть знак до курсора",  // 0x08 comes as backspace too
     [](TextInput& t) {
       if (t.pos_ > 0) t.erase(t.snapBack(t.pos_ - 1), t.pos_);
       return true;
     }},
    {"delete ctrl+d", "стереть знак после курсора",
     [](TextInput& t) {
       t.erase(t.pos_, t.clusterEnd(t.pos_));
       return true;
     }},
    {"alt+backspace ctrl+w", "стереть слово до курсора",
     [](TextInput& t) {
       t.erase(t.wordLeft(), t.pos_);
       return true;
     }},
    {"alt+delete alt+d", "стереть слово после курсора",
     [](TextInput& t) {
       t.erase(t.pos_, t.wordRight());
       return true;
     }},
    {"ctrl+k", "стереть до конца строки",
     [](TextInput& t) {
       if (!t.multiLine) {
         t.erase(t.pos_, t.length());
         return true;
       }
       // At a line's end, the line break goes: the next line joins it.
       const int end = t.lineEnd();
       t.erase(t.pos_, end == t.pos_ ? end + 1 : end);
       return true;
     }},
    {"ctrl+u", "стереть до начала строки",
     [](TextInput& t) {
       t.erase(t.multiLine ? t.lineStart() : 0, t.pos_);
       return true;
     }},
};

std::span<const TextInput::EditingKey> TextInput::editingKeys() {
  return kEditingKeys;
}

std::string TextInput::rowsView() const {
  const std::string_view caret = focused_ ? style::kCaret : std::string_view();
  const std::vector<Row> all = rows();
  const int caretRow = rowOf(all, pos_);
  const std::string indent(static_cast<std::size_t>(text::displayWidth(prompt)), ' ');
  std::string out;
  const int last = std::min(static_cast<int>(all.size()), offset_ + std::max(maxRows, 1));
  for (int r = offset_; r < last; ++r) {
    const Row& row = all[static_cast<std::size_t>(r)];
    if (r > offset_) out += '\n';
    // `r` counts from the top of the text, not of the window, so once the field has scrolled the
    // prompt is out of sight and every shown row is indented.
    out += r == 0 ? promptStyle.render(prompt) : indent;
    std::string shown;
    for (int i = row.start; i < row.end; ++i) {
      if (r == caretRow && i == pos_) shown += caret;
      text::appendUtf8(shown, text_[static_cast<std::size_t>(i)]);
    }
    // The loop ends before `row.end`, so a caret at the end of a line or of the text is added
    // here. At a wrap point rowOf() names the next row, so the caret isn't drawn twice.
    if (r == caretRow && pos_ == row.end) shown += caret;
    out += textStyle.render(shown);
  }
  return out;
}

std::string TextInput::view() const {
  if (multiLine && !text_.empty()) return rowsView();
  std::string out = promptStyle.render(prompt);
  const std::string_view caret = focused_ ? style::kCaret : std::string_view();
  if (text_.empty()) {
    out += caret;
    if (!placeholder.empty()) out += placeholderStyle.render(placeholder);
    return out;
  }
  std::string shown;
  int cells = 0;
  for (int i = offset_; i < length();) {
    const text::ClusterSpan c = text::nextCluster(chars(), static_cast<std::size_t>(i));
    // The caret is drawn even before a character too wide for what is left.
    if (i == pos_) shown += caret;
    if (width_ > 0 && cells + c.width > width_) break;
    for (; i < static_cast<int>(c.end); ++i)
      text::appendUtf8(shown, text_[static_cast<std::size_t>(i)]);
    cells += c.width;
  }
  if (pos_ == length()) shown += caret;
  out += (selected_ ? textStyle.reverse() : textStyle).render(shown);
  return out;
}

}  // namespace nemta::widget
