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
#include <unordered_map>
#include <vector>

#include "style/caret.hpp"
#include "term/cells.hpp"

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

  // The same frame and cell diff for a console that draws cells: each row's
  // changed cells go to `screen` as one run, no bytes are made. Links,
  // synchronized output and the like have no place there and are left out.
  void renderCells(std::string_view frame, int width, int height, CellScreen& screen);

  // The next frame repaints everything (a resize, a cleared screen).
  void invalidate() { valid_ = false; }

  struct Color {
    std::uint8_t kind = 0;  // 0 default, 1 basic (0-15), 2 palette (0-255), 3 rgb
    std::uint32_t value = 0;
    bool operator==(const Color&) const = default;
  };
  struct Pen {
    Color fg, bg;
    bool bold : 1 = false, faint : 1 = false, italic : 1 = false, underline : 1 = false,
                blink : 1 = false, reverse : 1 = false, strike : 1 = false;
    bool operator==(const Pen&) const = default;
  };
  // One cell of the screen, small: a 200 by 60 screen holds two frames of
  // 12 000 of them.
  struct Cell {
    // The grapheme's bytes, first in the lowest, when `size` (1 to 4) says
    // they fit; with size kPooled the index of its text in the pool.
    std::uint32_t text = ' ';
    // The hyperlink the cell belongs to: 1 + the index in the pool of what
    // is written after "ESC ] 8 ;" ("id=…;address"); 0 for none.
    std::uint32_t link = 0;
    Pen pen;
    std::uint8_t width = 1;  // 0: the right half of a wide character
    std::uint8_t size = 1;
    // Terminals disagree on its width: the next cell is placed absolutely.
    bool uncertain = false;
    bool operator==(const Cell&) const = default;
  };
  static constexpr std::uint8_t kPooled = 0xFF;

 private:
  // The start both outputs share: a new size (or the first frame) starts
  // the screen afresh, the same frame again is nothing to draw, anything
  // else is parsed into cells_. The frame to draw, if any, and whether it is
  // a fresh screen.
  enum class Take { kNothing, kChanges, kFresh };
  Take take(std::string_view frame, int width, int height);
  // The row diff both outputs share: the first run of row `row` at or after
  // column `from` whose cells differ from what is shown, taking in gaps of
  // up to `maxGap` unchanged cells, widened to whole wide characters;
  // {w_, w_} when nothing further changed.
  struct Run {
    int start = 0, end = 0;
  };
  Run nextRun(int row, int from, int maxGap) const;
  // The frame into cells_; unless `fresh`, the lines it shares with the
  // last frame are taken from what the terminal shows.
  void parse(std::string_view frame, bool fresh);
  void moveTo(std::string& out, int row, int col);
  void setPen(std::string& out, const Pen& pen);
  void setLink(std::string& out, std::uint32_t link);
  void appendText(std::string& out, const Cell& cell) const;
  void setText(Cell& cell, std::string_view piece);
  std::uint32_t pooled(std::string_view text);
  void compactPool();
  // The console cells of one cell: two for a wide character.
  void appendConsoleCells(std::vector<ConsoleCell>& out, const Cell& cell, std::uint16_t plain,
                          bool everyCellDrawn) const;

  int w_ = 0, h_ = 0;
  std::vector<Cell> cells_;  // this frame, row by row
  std::vector<Cell> prev_;   // what the terminal shows
  // The last frame as given: the same one again is nothing to parse (many
  // events change nothing on screen).
  std::string lastFrame_;
  bool valid_ = false;
  // Each row of the last frame: its line's bytes in lastFrame_, the pen and
  // link it started and ended with, and the caret's column on it (-1: none).
  struct Line {
    std::uint32_t from = 0, size = 0;
    Pen pen;
    std::uint32_t link = 0;
    Pen endPen;
    std::uint32_t endLink = 0;
    int caretCol = -1;
    bool reusable = false;
  };
  std::vector<Line> lines_;

  // What the terminal's cursor and pen are known to be; -1: unknown.
  int row_ = -1, col_ = -1;
  Pen pen_;
  std::uint32_t link_ = 0;  // open in the terminal; closed before any jump

  // Texts too long for a cell (long grapheme clusters, hyperlinks), each
  // kept once; emptied of what no cell names when it grows past a limit.
  std::vector<std::string> pool_;
  // Past this many texts the pool keeps only those the screen shows.
  static constexpr std::size_t kPoolLimit = 4096;
  std::unordered_map<std::string, std::uint32_t> poolIndex_;
  bool cursorVisible_ = false;
  int caretRow_ = -1, caretCol_ = -1;
  // Where renderCells last put the caret (-1: hidden).
  int shownCaretRow_ = -1, shownCaretCol_ = -1;
};

}  // namespace nemta::term
