// The viewport's window.
#include "widget/viewport.hpp"

#include <algorithm>

#include "style/text.hpp"
#include "text/width.hpp"

namespace nemta::widget {

void Viewport::setSize(int width, int height) {
  width_ = width;
  height_ = height;
  // A taller window allows a smaller largest offset, so the old one is clamped again; this also
  // drops the cached window.
  setYOffset(offset_);
}

void Viewport::setContent(std::string_view content) {
  lines_.clear();
  for (auto line : style::splitLines(content))
    lines_.emplace_back(line);
  // The offset is kept where the new content allows it, so a view at the bottom doesn't follow
  // added lines by itself.
  setYOffset(offset_);
}

void Viewport::setLines(std::deque<std::string> lines) {
  lines_ = std::move(lines);
  setYOffset(offset_);
}

void Viewport::replaceLines(int from, int to, std::deque<std::string> lines) {
  from = std::clamp(from, 0, lineCount());
  // `to` is held at or above `from`, so a reversed range becomes a plain insertion at `from`.
  to = std::clamp(to, from, lineCount());
  const auto at = lines_.begin() + from;
  // Lines present on both sides are overwritten in place, and only the difference is inserted or
  // erased. Replacing [2, 5) with four lines overwrites three and inserts one at 5; with one line
  // it overwrites 2 and erases [3, 5).
  const std::size_t common = std::min(lines.size(), static_cast<std::size_t>(to - from));
  std::move(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(common), at);
  if (common < lines.size()) {
    lines_.insert(at + static_cast<std::ptrdiff_t>(common),
                  std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(common)),
                  std::make_move_iterator(lines.end()));
  } else {
    lines_.erase(at + static_cast<std::ptrdiff_t>(common), lines_.begin() + to);
  }
  setYOffset(offset_);
}

int Viewport::maxYOffset() const {
  // 100 lines in a window of 20 give 80; content shorter than the window gives 0.
  return std::max(0, lineCount() - std::max(height_, 0));
}

void Viewport::setYOffset(int offset) {
  offset_ = std::clamp(offset, 0, maxYOffset());
  // Every change of size, lines or offset comes through here.
  window_.reset();
}

std::string Viewport::view() const {
  if (window_) return *window_;
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(std::max(height_, 0)));
  for (int i = 0; i < height_; ++i) {
    const int at = offset_ + i;
    std::string line =
        at < lineCount() ? style::cut(lines_[static_cast<std::size_t>(at)], width_) : std::string();
    // Rows past the end of the content are filled as well, so the window always has `height` rows
    // to cover what was drawn before.
    line.append(static_cast<std::size_t>(std::max(0, width_ - text::displayWidth(line))), ' ');
    out.push_back(std::move(line));
  }
  window_ = style::joinLines(out);
  return *window_;
}

}  // namespace nemta::widget
