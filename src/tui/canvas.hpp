// A frame of fixed size that each part of the screen fills at its own
// rectangle from the layout, so that where a part is drawn and where the
// mouse finds it are one and the same.
#pragma once

#include <deque>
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
  void put(const Rect& at, std::string block);

  // The rows joined by "\n".
  std::string render() const;

 private:
  // A line of a block at its place: the bytes [from, from + size) of block
  // `block`, then `pad` blanks.
  struct Piece {
    int row = 0;
    int x = 0;
    int width = 0;
    std::size_t block = 0;
    std::size_t from = 0;
    std::size_t size = 0;
    int pad = 0;
  };
  int width_;
  int height_;
  // A deque: a block added never moves the others, whose lines the pieces
  // point into.
  std::deque<std::string> blocks_;
  std::vector<Piece> pieces_;
};

}  // namespace nemta::tui
