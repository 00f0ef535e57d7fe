// Cell output: the renderer's cells as console cells, each row's changed
// span handed over whole.
#include "term/cells.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "style/color.hpp"
#include "term/renderer.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace nemta::term {
namespace {

using namespace consoleattr;

// A character outside the BMP (🔔, 📎) has no place in a console cell;
// this box and, for a wide one, a space stand in, so the row keeps its width.
constexpr char16_t kStandIn = u'\u25A1';
// After a wide character on a console that draws every cell (wine's).
constexpr char16_t kZeroWidth = u'\u200B';

// The console's bits for an xterm colour index: red and blue swap places.
std::uint16_t consoleColor(int ansi) {
  return static_cast<std::uint16_t>(((ansi & 1) ? kRed : 0) | (ansi & 2) |
                                    ((ansi & 4) ? kBlue : 0) | (ansi & 8));
}

// The nearest of the 16 console colours, or -1 for the console's own.
int basicIndex(const Renderer::Color& c) {
  switch (c.kind) {
    case 0:
      return -1;
    case 1:
      return static_cast<int>(c.value & 15);
    case 2:
      return style::visibleBasic(style::paletteColor(static_cast<int>(c.value)));
    default:
      return style::visibleBasic({static_cast<std::uint8_t>(c.value >> 16),
                                  static_cast<std::uint8_t>(c.value >> 8),
                                  static_cast<std::uint8_t>(c.value)});
  }
}

std::uint16_t attributesOf(const Renderer::Pen& pen, std::uint16_t plain) {
  const int fgIndex = basicIndex(pen.fg), bgIndex = basicIndex(pen.bg);
  auto fg = static_cast<std::uint16_t>(fgIndex < 0 ? plain & 0x0F : consoleColor(fgIndex));
  auto bg = static_cast<std::uint16_t>(bgIndex < 0 ? (plain >> 4) & 0x0F : consoleColor(bgIndex));
  if (pen.bold) fg |= kBright;  // a console has no bold: the bright colour
  if (pen.reverse) std::swap(fg, bg);
  return static_cast<std::uint16_t>(fg | bg << 4 | (pen.underline ? kUnderscore : 0));
}

}  // namespace

void Renderer::appendConsoleCells(std::vector<ConsoleCell>& out, const Cell& cell,
                                  std::uint16_t plain, bool everyCellDrawn) const {
  const std::uint16_t attributes = attributesOf(cell.pen, plain);
  std::string bytes;
  appendText(bytes, cell);
  const text::Rune first = text::decodeRune(bytes, 0);
  char16_t ch = first.valid && first.cp >= 0x20 ? static_cast<char16_t>(first.cp) : u'?';
  if (first.cp > 0xFFFF) ch = kStandIn;
  if (cell.width < 2) {
    out.push_back({ch, attributes});
  } else if (ch == kStandIn) {
    out.push_back({ch, attributes});
    out.push_back({u' ', attributes});
  } else if (everyCellDrawn) {
    const bool wideAlone = text::displayWidth(bytes.substr(0, first.size)) == 2;
    out.push_back({ch, attributes});
    out.push_back({wideAlone ? kZeroWidth : u' ', attributes});
  } else {
    // A wide character fills two cells, marked as its two halves.
    out.push_back({ch, static_cast<std::uint16_t>(attributes | kLeading)});
    out.push_back({ch, static_cast<std::uint16_t>(attributes | kTrailing)});
  }
}

void Renderer::renderCells(std::string_view frame, int width, int height, CellScreen& screen) {
  const Take t = take(frame, width, height);
  if (t == Take::kNothing) return;
  const bool full = t == Take::kFresh;

  const std::uint16_t plain = screen.plainAttributes();
  const bool everyCellDrawn = screen.drawsEveryCell();
  std::vector<ConsoleCell> run;
  for (int r = 0; r < h_; ++r) {
    const Cell* now = &cells_[static_cast<std::size_t>(r * w_)];
    // One span a row: from the first changed cell to the last.
    int first = 0, last = w_;
    if (!full) {
      const Run run = nextRun(r, 0, w_);
      if (run.start >= w_) continue;
      first = run.start;
      last = run.end;
    }
    run.clear();
    for (int i = first; i < last; ++i) {
      if (now[i].width != 0) appendConsoleCells(run, now[i], plain, everyCellDrawn);
    }
    screen.put(r, first, run);
  }
  std::swap(prev_, cells_);

  if (full || caretRow_ != shownCaretRow_ || caretCol_ != shownCaretCol_) {
    screen.caret(caretRow_, caretCol_);
    shownCaretRow_ = caretRow_;
    shownCaretCol_ = caretCol_;
  }
}

}  // namespace nemta::term
