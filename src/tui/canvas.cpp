#include "tui/canvas.hpp"

#include <algorithm>

#include "style/text.hpp"
#include "text/width.hpp"

namespace nemta::tui {

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)), rows_(static_cast<std::size_t>(std::max(height, 0))) {}

void Canvas::put(const Rect& at, std::string_view block) {
  if (at.width <= 0 || at.height <= 0) return;
  int row = at.y;
  for (std::string_view line : style::splitLines(block)) {
    if (row >= at.y + at.height || row >= static_cast<int>(rows_.size())) break;
    if (row >= 0) {
      int cells = text::displayWidth(line);
      std::string text;
      if (cells > at.width) {
        text = style::cut(line, at.width);
        cells = text::displayWidth(text);
      } else {
        text = line;
      }
      text.append(static_cast<std::size_t>(at.width - cells), ' ');
      rows_[static_cast<std::size_t>(row)].push_back({at.x, at.width, std::move(text)});
    }
    ++row;
  }
}

std::string Canvas::render() const {
  std::string out;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i > 0) out += '\n';
    std::vector<const Piece*> pieces;
    pieces.reserve(rows_[i].size());
    for (const Piece& p : rows_[i])
      pieces.push_back(&p);
    std::ranges::sort(pieces, {}, &Piece::x);
    int at = 0;
    for (const Piece* p : pieces) {
      if (p->x > at) out.append(static_cast<std::size_t>(p->x - at), ' ');
      out += p->text;
      at = std::max(at, p->x) + p->width;
    }
    if (at < width_) out.append(static_cast<std::size_t>(width_ - at), ' ');
  }
  return out;
}

}  // namespace nemta::tui
