// The cell output for consoles that draw cells: the same frame gives the
// same text cell for cell as the VT bytes give a terminal, each row's
// changes go out as one run, and colours map to the 16 console colours.
#include "term/cells.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/caret.hpp"
#include "term/renderer.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace nemta::term {
namespace {

using namespace consoleattr;

// A terminal that understands what the renderer writes: jumps, relative
// moves, carriage returns, erasing and text; styles and links are skipped.
// Each cell holds its grapheme; the right half of a wide one holds "".
struct VtScreen {
  int w, h;
  std::vector<std::string> cells;
  int row = 0, col = 0;
  bool caretShown = false;

  VtScreen(int width, int height)
      : w(width), h(height), cells(static_cast<std::size_t>(width * height), " ") {}

  std::string& at(int r, int c) { return cells[static_cast<std::size_t>(r * w + c)]; }

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\r') {
        col = 0;
        ++i;
      } else if (std::size_t n = text::escapeLength(bytes, i)) {
        apply(bytes.substr(i, n));
        i += n;
      } else {
        const text::Grapheme g = text::nextGrapheme(bytes, i);
        at(row, col) = std::string(bytes.substr(i, g.size));
        if (g.width == 2) at(row, col + 1) = "";
        col += g.width;
        i += g.size;
      }
    }
  }

  void apply(std::string_view seq) {
    if (seq.size() < 3 || seq[1] != '[') return;
    const char final = seq.back();
    const std::string params(seq.substr(2, seq.size() - 3));
    const int n = params.empty() || params[0] == '?' ? 1 : std::stoi(params);
    if (params == "?25") caretShown = final == 'h';
    if (final == 'H') {
      const auto semi = params.find(';');
      row = params.empty() ? 0 : std::stoi(params) - 1;
      col = semi == std::string::npos ? 0 : std::stoi(params.substr(semi + 1)) - 1;
    } else if (final == 'C') {
      col += n;
    } else if (final == 'D') {
      col -= n;
    } else if (final == 'J') {
      std::fill(cells.begin(), cells.end(), " ");
    } else if (final == 'K') {
      for (int c = col; c < w; ++c)
        at(row, c) = " ";
    }
  }
};

// A console's screen buffer, written through the cell seam.
class RecordedConsole : public CellScreen {
 public:
  RecordedConsole(int width, int height)
      : w(width), h(height), cells(static_cast<std::size_t>(width * height)) {}

  std::uint16_t plainAttributes() const override { return 0x07; }
  bool drawsEveryCell() const override { return everyCellDrawn; }
  void put(int row, int col, std::span<const ConsoleCell> run) override {
    ASSERT_LE(col + static_cast<int>(run.size()), w) << "row " << row;
    std::copy(run.begin(), run.end(), cells.begin() + row * w + col);
    ++puts;
  }
  void caret(int row, int col) override {
    caretRow = row;
    caretCol = col;
  }

  const ConsoleCell& at(int r, int c) const { return cells[static_cast<std::size_t>(r * w + c)]; }

  int w, h;
  std::vector<ConsoleCell> cells;
  int puts = 0;
  int caretRow = -2, caretCol = -2;
  bool everyCellDrawn = false;
};

// Cell by cell, the console holds what the terminal shows: the same
// character, both halves of a wide one, and a stand-in of the same width
// for what a console cell cannot hold.
void expectSameText(VtScreen& vt, const RecordedConsole& console) {
  for (int r = 0; r < vt.h; ++r) {
    for (int c = 0; c < vt.w; ++c) {
      const std::string& shown = vt.at(r, c);
      const ConsoleCell& cell = console.at(r, c);
      if (shown.empty()) {  // the right half of a wide character
        const ConsoleCell& lead = console.at(r, c - 1);
        if (lead.ch == u'\u25A1') {
          EXPECT_EQ(cell.ch, u' ') << r << "," << c;
        } else {
          EXPECT_EQ(cell.ch, lead.ch) << r << "," << c;
          EXPECT_TRUE(cell.attributes & kTrailing) << r << "," << c;
        }
        continue;
      }
      const char32_t cp = text::decodeRune(shown, 0).cp;
      EXPECT_EQ(static_cast<char32_t>(cell.ch), cp > 0xFFFF ? U'\u25A1' : cp)
          << r << "," << c << " shows " << shown;
    }
  }
}

const std::vector<std::string> kFrames = {
    "\x1b[1;38;5;135m Nemta\x1b[0m  @tester   \x1b[38;2;0;200;0m● онлайн\x1b[0m 🔔\n"
    "▌ Аня Смирнова  │ 日本語 ❤️ ok\n"
    "  \x1b]8;id=a;https://nemta.example\x1b\\ссылка\x1b]8;;\x1b\\ и текст\n"
    "\x1b[7m выбрано \x1b[0m│ › Сообщение…\x1b[5 q\n"
    "\x1b[2m↑↓ — чаты · Enter — открыть\x1b[0m",
    // The next frame: a letter typed, a line shortened, a badge gone.
    "\x1b[1;38;5;135m Nemta\x1b[0m  @tester   \x1b[38;2;0;200;0m○ без сокета\x1b[0m\n"
    "▌ Аня Смирнова  │ 日本 ok\n"
    "  \x1b]8;id=a;https://nemta.example\x1b\\ссылка\x1b]8;;\x1b\\\n"
    "\x1b[7m выбрано \x1b[0m│ › Пx" +
        std::string(style::kCaret) +
        "\n"
        "\x1b[2m↑↓ — чаты · Enter — открыть\x1b[0m 📎",
};

TEST(CellOutput, SameTextAsTheTerminalFrameAfterFrame) {
  constexpr int kW = 40, kH = 6;
  Renderer vtRenderer, cellRenderer;
  VtScreen vt(kW, kH);
  RecordedConsole console(kW, kH);
  for (const auto& frame : kFrames) {
    vt.feed(vtRenderer.render(frame, kW, kH));
    cellRenderer.renderCells(frame, kW, kH, console);
    expectSameText(vt, console);
  }
  // The caret where the terminal's cursor was left, shown in both.
  EXPECT_TRUE(vt.caretShown);
  EXPECT_EQ(console.caretRow, vt.row);
  EXPECT_EQ(console.caretCol, vt.col);
}

// A line the last frame had, starting with the same pen, keeps the cells it
// had; all else is what the frame alone gives, frame after frame.
TEST(CellOutput, LinesKeptFromTheFrameBeforeAreWhatTheFrameAloneGives) {
  constexpr int kW = 12, kH = 4;
  const std::string caret(style::kCaret);
  const std::vector<std::string> frames = {
      "\x1b[31mкрасный\nвсё ещё\x1b[0m\nпростой\nчетвёртый",
      "\x1b[31mкрасный\nвсё ещё!\x1b[0m\nпростой\nчетвёртый",
      // The same bytes after a line whose pen now ends otherwise.
      "красный\nвсё ещё!\x1b[0m\nпростой\nчетвёртый",
      "красный\nполе " + caret + "\nпростой\nчетвёртый",
      "красный!\nполе " + caret + "\nпростой\nчетвёртый",
      "красный!\nполе " + caret + "\nстрока длиннее ширины экрана\nчетвёртый\nпятый\nшестой",
      "красный!\n\x1b[44mполе\nстрока длиннее ширины экрана\n日本語\x1b]8;;\n\x1b\\ok\nпятый",
      "красный!\n\x1b[44mполе\nстрока длиннее ширины экрана\n日本語\x1b]8;;\n\x1b\\ok\n",
      "",
      "красный!",
  };
  Renderer kept;
  RecordedConsole console(kW, kH);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    kept.renderCells(frames[i], kW, kH, console);
    Renderer alone;
    RecordedConsole fresh(kW, kH);
    alone.renderCells(frames[i], kW, kH, fresh);
    EXPECT_EQ(console.cells, fresh.cells) << "frame " << i;
    EXPECT_EQ(console.caretRow, fresh.caretRow) << "frame " << i;
    EXPECT_EQ(console.caretCol, fresh.caretCol) << "frame " << i;
  }
}

// Wine's console writes each cell's character onto the terminal it runs
// in, so what a row draws there must take exactly the row's cells: every
// character (a wide one once, its trailing cell nothing to see) starts in
// its own column, frame after frame, the divider included.
TEST(CellOutput, AConsoleThatDrawsEveryCellKeepsItsRowsInPlace) {
  constexpr int kW = 40, kH = 6;
  Renderer vtRenderer, cellRenderer;
  VtScreen vt(kW, kH);
  RecordedConsole console(kW, kH);
  console.everyCellDrawn = true;
  auto terminalWidth = [](char16_t ch) {
    std::string one;
    text::appendUtf8(one, static_cast<char32_t>(ch));
    return text::displayWidth(one);
  };
  for (const auto& frame : kFrames) {
    vt.feed(vtRenderer.render(frame, kW, kH));
    cellRenderer.renderCells(frame, kW, kH, console);
    for (int r = 0; r < kH; ++r) {
      int drawnAt = 0;
      for (int c = 0; c < kW; ++c) {
        const std::string& shown = vt.at(r, c);
        const ConsoleCell& cell = console.at(r, c);
        if (!shown.empty()) {
          EXPECT_EQ(drawnAt, c) << "row " << r << " shifts at " << c << " (" << shown << ")";
          const char32_t cp = text::decodeRune(shown, 0).cp;
          EXPECT_EQ(static_cast<char32_t>(cell.ch), cp > 0xFFFF ? U'\u25A1' : cp) << r << "," << c;
          EXPECT_EQ(cell.attributes & (kLeading | kTrailing), 0) << r << "," << c;
        }
        drawnAt += terminalWidth(cell.ch);
      }
      EXPECT_EQ(drawnAt, kW) << "row " << r;
    }
  }
  // Windows' own console gets the halves, which such a console would draw
  // twice.
  console.everyCellDrawn = false;
  cellRenderer.invalidate();
  cellRenderer.renderCells(kFrames[0], kW, kH, console);
  int drawn = 0;
  for (int c = 0; c < kW; ++c)
    drawn += terminalWidth(console.at(1, c).ch);
  EXPECT_GT(drawn, kW);
}

TEST(CellOutput, OnlyChangedRowsGoOutAndACaretCanHide) {
  constexpr int kW = 20, kH = 4;
  Renderer r;
  RecordedConsole console(kW, kH);
  r.renderCells("a\nb\nc\nd" + std::string(style::kCaret), kW, kH, console);
  EXPECT_EQ(console.puts, kH);  // the first frame paints every row
  EXPECT_EQ(console.caretRow, 3);
  console.puts = 0;
  r.renderCells("a\nbe\nc\nd", kW, kH, console);
  EXPECT_EQ(console.puts, 1);
  EXPECT_EQ(console.at(1, 1).ch, u'e');
  EXPECT_EQ(console.caretRow, -1);
  console.puts = 0;
  r.renderCells("a\nbe\nc\nd", kW, kH, console);
  EXPECT_EQ(console.puts, 0);
  r.invalidate();  // a resize: everything again
  r.renderCells("a\nbe\nc\nd", kW, kH, console);
  EXPECT_EQ(console.puts, kH);
}

TEST(CellOutput, ColoursBecomeTheNearestConsoleColours) {
  struct Case {
    std::string sgr;
    std::uint16_t want;
  };
  const Case cases[] = {
      {"", 0x07},                        // the console's own
      {"\x1b[31m", kRed},                // basic red on the console's background
      {"\x1b[94m", kBlue | kBright},     // bright blue
      {"\x1b[1;32m", kGreen | kBright},  // bold is the bright colour
      {"\x1b[38;2;250;250;0m", kRed | kGreen | kBright},
      {"\x1b[38;5;21m", kBlue},         // from the 256-colour cube
      {"\x1b[44m", 0x07 | kBlue << 4},  // background
      {"\x1b[7m", 0x70},                // reverse: the console's own swapped
      {"\x1b[4m", 0x07 | kUnderscore},
  };
  for (const auto& c : cases) {
    Renderer r;
    RecordedConsole console(4, 1);
    r.renderCells(c.sgr + "x", 4, 1, console);
    EXPECT_EQ(console.at(0, 0).attributes, c.want) << ::testing::PrintToString(c.sgr);
  }
}

}  // namespace
}  // namespace nemta::term
