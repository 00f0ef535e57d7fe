// A scrolling viewport over lines of styled text. The content is split into
// lines once; every offset is kept between 0 and the largest offset the
// content allows.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nemta::widget {

class Viewport {
 public:
  Viewport(int width, int height) : width_(width), height_(height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  void setSize(int width, int height);

  void setContent(std::string_view content);
  void setLines(std::deque<std::string> lines);
  // Lines [from, to) replaced by `lines`; the offset stays where it was.
  void replaceLines(int from, int to, std::deque<std::string> lines);
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // One line of the content, and changing it alone.
  const std::string& line(int i) const { return lines_[static_cast<std::size_t>(i)]; }
  void setLine(int i, std::string text) {
    lines_[static_cast<std::size_t>(i)] = std::move(text);
    window_.reset();
  }

  int yOffset() const { return offset_; }
  void setYOffset(int offset);
  int maxYOffset() const;
  bool atBottom() const { return offset_ >= maxYOffset(); }
  void gotoBottom() { setYOffset(maxYOffset()); }

  // The visible window: `height` lines, each cut and filled to `width`.
  std::string view() const;

 private:
  int width_;
  int height_;
  // A deque: lines go in at either end without moving the rest, or
  // reallocating it (a long history is megabytes).
  std::deque<std::string> lines_;
  int offset_ = 0;
  // The last window drawn, until anything changes: most frames come from
  // events that leave the history as it was.
  mutable std::optional<std::string> window_;
};

}  // namespace nemta::widget
