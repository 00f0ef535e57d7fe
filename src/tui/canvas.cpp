/*
 * Gathers the parts of a frame and joins them into one string. put stores each block and records a
 * piece for each line that falls on the canvas; render sorts the pieces and walks them once,
 * filling the gaps with blanks. Pieces measure text in bytes but place and pad it in terminal
 * cells, so the two must not be mixed.
 */
#include "tui/canvas.hpp"

#include <algorithm>

#include "style/text.hpp"
#include "text/width.hpp"

namespace nemta::tui {

Canvas::Canvas(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {}

void Canvas::put(const Rect& at, std::string block) {
  if (at.width <= 0 || at.height <= 0) return;
  // Taken before any cut copies are added below, since those go into the same deque.
  const std::size_t index = blocks_.size();
  blocks_.push_back(std::move(block));
  const std::string_view all = blocks_.back();
  std::size_t from = 0;
  // Rows above the canvas are still walked, so that `from` reaches the first visible line.
  for (int row = at.y; row < at.y + at.height && row < height_; ++row) {
    const std::size_t end = std::min(all.find('\n', from), all.size());
    std::string_view line = all.substr(from, end - from);
    if (row >= 0) {
      int cells = text::displayWidth(line);
      if (cells > at.width) {
        // A line too wide gets a cut copy of its own.
        blocks_.push_back(style::cut(line, at.width));
        // Measured again because the copy may be narrower than the limit; the pad makes up the
        // difference.
        cells = text::displayWidth(blocks_.back());
        pieces_.push_back(
            {row, at.x, at.width, blocks_.size() - 1, 0, blocks_.back().size(), at.width - cells});
      } else {
        pieces_.push_back({row, at.x, at.width, index, from, line.size(), at.width - cells});
      }
    }
    // A block shorter than its rectangle simply ends here, and render leaves the remaining rows
    // blank.
    if (end == all.size()) break;
    from = end + 1;
  }
}

std::string Canvas::render() const {
  std::vector<const Piece*> order;
  order.reserve(pieces_.size());
  std::size_t bytes = static_cast<std::size_t>(height_) * static_cast<std::size_t>(width_ + 1);
  for (const Piece& p : pieces_) {
    order.push_back(&p);
    bytes += p.size;
  }
  // Row first, then column: the loop below takes pieces in one pass and never goes back.
  std::ranges::sort(order, [](const Piece* a, const Piece* b) {
    return a->row != b->row ? a->row < b->row : a->x < b->x;
  });
  std::string out;
  out.reserve(bytes);
  auto next = order.begin();
  for (int row = 0; row < height_; ++row) {
    if (row > 0) out += '\n';
    int at = 0;
    // put records only rows from 0 to height_ - 1, so every piece is reached by this walk.
    for (; next != order.end() && (*next)->row == row; ++next) {
      const Piece& p = **next;
      if (p.x > at) out.append(static_cast<std::size_t>(p.x - at), ' ');
      out.append(blocks_[p.block], p.from, p.size);
      out.append(static_cast<std::size_t>(p.pad), ' ');
      // Line and pad together fill p.width cells, so the column advances by the width and not by
      // the byte count.
      at = std::max(at, p.x) + p.width;
    }
    if (at < width_) out.append(static_cast<std::size_t>(width_ - at), ' ');
  }
  return out;
}

}  // namespace nemta::tui
