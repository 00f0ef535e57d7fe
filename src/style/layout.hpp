// Putting rendered blocks together: side by side and centred in an area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nemta::style {

// Blocks side by side, top-aligned: each block's lines are filled to its
// widest line and shorter blocks get blank lines at the bottom.
std::string joinHorizontal(const std::vector<std::string_view>& blocks);

// The block centred in an area of w cells by h lines; an odd remainder goes
// right and down; an axis where the block is as large or larger is left
// alone.
std::string place(int w, int h, std::string_view block);

}  // namespace nemta::style
