// Palette and named styles, made once.
#include "tui/styles.hpp"

#include "style/text.hpp"
#include "text/sanitize.hpp"
#include "text/width.hpp"

namespace nemta::tui {

using style::Color;
using style::Style;

// Each colour and style is a function-local static, built on its first call. A style that asks for
// a colour therefore finds it made, whichever is used first.
const Color& accentColor() {
  static const Color c = Color::adaptive("#6d28d9", "#a78bfa");
  return c;
}
const Color& dimColor() {
  static const Color c = Color::adaptive("#6b7280", "#8b8fa3");
  return c;
}
const Color& lineColor() {
  static const Color c = Color::adaptive("#d1d5db", "#3a3a4a");
  return c;
}
const Color& selectionBg() {
  static const Color c = Color::adaptive("#ede9fe", "#2e2550");
  return c;
}
const Color& onlineColor() {
  static const Color c("#22c55e");
  return c;
}

const Style& boldStyle() {
  static const Style s = Style().bold();
  return s;
}
const Style& dimStyle() {
  static const Style s = Style().foreground(dimColor());
  return s;
}
const Style& accentStyle() {
  static const Style s = Style().foreground(accentColor());
  return s;
}
const Style& badgeStyle() {
  static const Style s =
      Style().foreground(Color("#ffffff")).background(accentColor()).bold().padding(0, 1);
  return s;
}
const Style& mutedBadgeStyle() {
  static const Style s =
      Style().foreground(Color("#ffffff")).background(Color("#6b7280")).padding(0, 1);
  return s;
}
const Style& headerStyle() {
  static const Style s =
      Style().bold().foreground(Color("#ffffff")).background(Color("#6d28d9")).padding(0, 1);
  return s;
}
const Style& keyStyle() {
  static const Style s = Style().foreground(accentColor()).bold();
  return s;
}

std::string fit(std::string_view s, int width) {
  if (width < 1) return {};
  // Cutting first costs only the cells shown, however long a remote text is;
  // the cut drops nothing exactly when the whole text fits.
  std::string whole = style::cut(s, width);
  // Equal byte counts mean nothing was cut, so `whole` takes at most `width` cells and the fill
  // below is never negative: "abc" at width 5 gets two blanks.
  if (whole.size() == s.size()) {
    const int w = text::displayWidth(whole);
    return whole + std::string(static_cast<std::size_t>(width - w), ' ');
  }
  // One cell is kept for the ellipsis: "abcdef" at width 5 gives "abcd…", and at width 1 only "…"
  // is left.
  return style::cut(s, width - 1) + "…";
}

// A zero or negative `n` gives an empty text, so a caller may pass a computed length without
// checking it.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

std::string safe(std::string_view s) {
  std::string joined(s);
  // Line breaks become blanks before sanitize() sees the text, so the words on either side stay
  // apart and the result fits a single row.
  for (char& c : joined) {
    if (c == '\n') c = ' ';
  }
  return text::sanitize(joined);
}

}  // namespace nemta::tui
