// The viewport's window.
#include "widget/viewport.hpp"

#include <algorithm>

#include "style/text.hpp"
#include "text/width.hpp"

namespace nemta::widget {

void Viewport::setSize(int width, int height) {
  width_ = width;
  height_ = height;
  setYOffset(offset_);
}

void Viewport::setContent(std::string_view content) {
  lines_.clear();
  for (auto line : style::splitLines(content))
    lines_.emplace_back(line);
  setYOffset(offset_);
}

int Viewport::maxYOffset() const {
  return std::max(0, lineCount() - std::max(height_, 0));
}

void Viewport::setYOffset(int offset) {
  offset_ = std::clamp(offset, 0, maxYOffset());
}

std::string Viewport::view() const {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(std::max(height_, 0)));
  for (int i = 0; i < height_; ++i) {
    const int at = offset_ + i;
    std::string line =
        at < lineCount() ? style::cut(lines_[static_cast<std::size_t>(at)], width_) : std::string();
    line.append(static_cast<std::size_t>(std::max(0, width_ - text::displayWidth(line))), ' ');
    out.push_back(std::move(line));
  }
  return style::joinLines(out);
}

}  // namespace nemta::widget
