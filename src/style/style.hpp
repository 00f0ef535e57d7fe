// A style is a value: setters return a changed copy, and render() applies
// it to a text in one fixed order: tabs and CR LF, wrap at the width less
// the padding, the attributes on every line, lines filled to one width,
// padding, width, height, border, max width, max height.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "style/color.hpp"

namespace nemta::style {

class Style {
 public:
  Style bold(bool on = true) const;
  Style italic(bool on = true) const;
  Style reverse(bool on = true) const;
  Style foreground(Color c) const;
  Style background(Color c) const;
  Style width(int cells) const;
  Style height(int lines) const;
  Style maxWidth(int cells) const;
  Style maxHeight(int lines) const;
  Style padding(int vertical, int horizontal) const;
  // A rounded border on all four sides ("╭─╮│╰╯") in the given colour.
  Style roundedBorder(Color c) const;

  std::string render(std::string_view text) const;

  // The escape sequence that switches this style's attributes and colours
  // on in the current profile, or "" when it has none.
  std::string sgr() const;

 private:
  // A copy with one property changed.
  template <class T>
  Style with(T Style::*property, T value) const {
    Style s = *this;
    s.*property = std::move(value);
    return s;
  }

  bool bold_ = false;
  bool italic_ = false;
  bool reverse_ = false;
  Color fg_;
  Color bg_;
  int width_ = 0;
  int height_ = 0;
  int maxWidth_ = 0;
  int maxHeight_ = 0;
  int padV_ = 0;
  int padH_ = 0;
  bool border_ = false;
  Color borderColor_;
};

}  // namespace nemta::style
