// The screen for consoles that draw cells rather than read escape
// sequences (Windows consoles before Windows 10, a console in legacy mode,
// wine's): the renderer's cell diff handed over as runs of console cells,
// 16 colours, one UTF-16 unit a cell. Plain data: it is tested on every
// system, and the Windows console backend writes it with
// WriteConsoleOutputW.
#pragma once

#include <cstdint>
#include <span>

namespace nemta::term {

// One cell as a console holds it: a UTF-16 unit and Windows' character
// attributes (colours in the low byte, the wide-character halves and
// underline above).
struct ConsoleCell {
  char16_t ch = u' ';
  std::uint16_t attributes = 0;
  bool operator==(const ConsoleCell&) const = default;
};

namespace consoleattr {
// Character attributes, as Windows defines them.
inline constexpr std::uint16_t kBlue = 0x0001, kGreen = 0x0002, kRed = 0x0004, kBright = 0x0008,
                               kLeading = 0x0100, kTrailing = 0x0200, kUnderscore = 0x8000;
}  // namespace consoleattr

class CellScreen {
 public:
  virtual ~CellScreen() = default;
  // What a cell with no colours of its own looks like: the console's own
  // attributes when the program started.
  virtual std::uint16_t plainAttributes() const = 0;
  // `cells` replace the row from `col` on; rows and columns count from the
  // window's top left corner.
  virtual void put(int row, int col, std::span<const ConsoleCell> cells) = 0;
  // The caret shown at row, col; hidden when row is negative.
  virtual void caret(int row, int col) = 0;
  // How a wide character fills its two cells. Windows' console reads the
  // character in both, marked as its halves. A console that draws every
  // cell's character as it stands (wine's, onto a terminal) gets it in the
  // leading cell and, in the trailing one, nothing to see: a zero-width
  // space after a character that is wide on its own, else a blank (❤ is
  // narrow without the variation selector that made it wide).
  virtual bool drawsEveryCell() const { return false; }
};

}  // namespace nemta::term
