// A frame of fixed size that each part of the screen fills at its own
// rectangle from the layout, so that where a part is drawn and where the
// mouse finds it are one and the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/layout.hpp"

namespace nemta::tui {

class Canvas {
 public:
  Canvas(int width, int height);

  // The block's lines at the rectangle, one a row from its top: each is
  // filled with blanks to the rectangle's width or cut to it, and lines
  // past its height are left out. Parts do not overlap; a cell nobody
  // writes is blank.
  void put(const Rect& at, std::string_view block);

  // The rows joined by "\n".
  std::string render() const;

 private:
  struct Piece {
    int x = 0;
    int width = 0;
    std::string text;  // exactly `width` cells
  };
  int width_;
  std::vector<std::vector<Piece>> rows_;
};

}  // namespace nemta::tui
