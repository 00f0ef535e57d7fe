// The renderer turns each frame (lines of styled text) into cells and
// writes only what changed since the last frame: a cursor jump to each
// changed run, the style changes it needs and its text, in one write.
// Hyperlinks (OSC 8) are a cell's attribute like its colours: opened and
// closed where they change, never left open across a jump, a row's end or
// the frame's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "style/caret.hpp"

namespace nemta::term {

// The caret marker of the focused field; without one the cursor is hidden.
inline constexpr std::string_view kCursorMarker = style::kCaret;

class Renderer {
 public:
  // Frames larger than this many bytes go out inside synchronized-output
  // brackets; smaller ones are one write anyway.
  static constexpr std::size_t kSyncThreshold = 64;

  // The bytes that bring the screen from the last frame to this one, for a
  // terminal of `width` by `height` cells; empty when nothing changed.
  std::string render(std::string_view frame, int width, int height);

  // The next frame repaints everything (a resize, a cleared screen).
  void invalidate() { valid_ = false; }

  struct Color {
    std::uint8_t kind = 0;  // 0 default, 1 basic (0-15), 2 palette (0-255), 3 rgb
    std::uint32_t value = 0;
    bool operator==(const Color&) const = default;
  };
  struct Pen {
    Color fg, bg;
    bool bold = false, faint = false, italic = false, underline = false, blink = false,
         reverse = false, strike = false;
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    std::string text = " ";
    std::uint8_t width = 1;  // 0: the right half of a wide character
    Pen pen;
    // The hyperlink the cell belongs to, as written after "ESC ] 8 ;"
    // ("id=…;address"); empty for none.
    std::string link;
    bool operator==(const Cell&) const = default;
  };

 private:
  void parse(std::string_view frame);
  void moveTo(std::string& out, int row, int col);
  void setPen(std::string& out, const Pen& pen);
  void setLink(std::string& out, const std::string& link);

  int w_ = 0, h_ = 0;
  std::vector<Cell> cells_;  // this frame, row by row
  std::vector<Cell> prev_;   // what the terminal shows
  bool valid_ = false;

  // What the terminal's cursor and pen are known to be; -1: unknown.
  int row_ = -1, col_ = -1;
  Pen pen_;
  std::string link_;  // open in the terminal; closed before any jump
  bool cursorVisible_ = false;
  int caretRow_ = -1, caretCol_ = -1;
};

}  // namespace nemta::term
