// The key help box.
#include "tui/help.hpp"

#include <algorithm>

#include "style/layout.hpp"
#include "style/style.hpp"
#include "style/text.hpp"
#include "text/width.hpp"
#include "tui/bindings.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

// The frame and padding around the body, and the title and footer with a
// blank line each: what the box takes besides its body.
constexpr int kAroundRows = 8;
constexpr int kBorderCells = 2;
constexpr int kKeyColumnMost = 22;

int keyColumn(const std::vector<HelpLine>& all) {
  int widest = 0;
  for (const HelpLine& l : all)
    if (!l.heading) widest = std::max(widest, text::displayWidth(l.keys));
  return std::min(widest + 2, kKeyColumnMost);
}

}  // namespace

std::vector<HelpLine> helpLines(const KeyFacts& facts) {
  std::vector<HelpLine> out;
  for (const HelpSection& s : helpSections()) {
    if (!out.empty()) out.push_back({});
    out.push_back({{}, s.title, true});
    for (const Binding& b : s.bindings) {
      if (!available(b, facts)) continue;
      // A row with no text of its own is named on the row above it, whose
      // text tells of both ("первый чат, последний").
      if (b.help.empty() && !out.empty() && !out.back().heading) {
        out.back().keys += " " + keyLabel(b.keys);
        continue;
      }
      out.push_back({keyLabel(b.keys), b.help});
    }
    for (const widget::TextInput::EditingKey& e : s.editing) {
      const std::vector<term::Key> left = keysLeft(e.keys, s.takenBy, facts);
      if (!left.empty()) out.push_back({keyLabel(left), e.help});
    }
  }
  return out;
}

int helpPage(int h) {
  return std::max(1, h - kAroundRows);
}

bool helpPages(int h, std::size_t lines) {
  return helpPage(h) < static_cast<int>(lines);
}

int helpLastTop(int h, std::size_t lines) {
  return std::max(0, static_cast<int>(lines) - helpPage(h));
}

std::string helpView(int w, int h, int top, const KeyFacts& facts) {
  const std::vector<HelpLine> all = helpLines(facts);
  const int keys = keyColumn(all);
  int natural = 0;
  for (const HelpLine& l : all)
    natural = std::max(natural,
                       l.heading ? text::displayWidth(l.what) : keys + text::displayWidth(l.what));
  // Narrower padding, then the texts cut on the right, rather than let the
  // frame leave the terminal.
  const int pad = natural + kBorderCells + 6 <= w ? 3 : 1;
  const int inner = std::max(1, std::min(natural, w - kBorderCells - 2 * pad));
  const int page = helpPage(h);
  const bool pages = helpPages(h, all.size());
  top = std::clamp(top, 0, helpLastTop(h, all.size()));
  const int last = std::min(static_cast<int>(all.size()), top + page);

  std::vector<std::string> lines;
  lines.push_back(boldStyle().foreground(accentColor()).render(fit("Клавиши Nemta", inner)));
  lines.emplace_back();
  for (int i = top; i < last; ++i) {
    const HelpLine& l = all[static_cast<std::size_t>(i)];
    if (l.heading) {
      lines.push_back(boldStyle().render(fit(std::string(l.what), inner)));
    } else if (l.keys.empty() && l.what.empty()) {
      lines.emplace_back();
    } else {
      lines.push_back(keyStyle().render(fit(l.keys, std::min(keys, inner))) +
                      fit(std::string(l.what), std::max(0, inner - keys)));
    }
  }
  lines.emplace_back();
  std::string footer = "Любая клавиша — закрыть";
  if (pages) {
    footer = "↑↓ PgDn — листать, " + std::to_string(top + 1) + "–" + std::to_string(last) + " из " +
             std::to_string(all.size()) + " · Esc — закрыть";
  }
  lines.push_back(dimStyle().render(fit(footer, inner)));
  const std::string box =
      style::Style().roundedBorder(accentColor()).padding(1, pad).render(style::joinLines(lines));
  return style::place(w, h, box);
}

}  // namespace nemta::tui
