// Side-by-side joining and centred placement.
#include "style/layout.hpp"

#include <algorithm>

#include "style/text.hpp"
#include "text/width.hpp"

namespace nemta::style {

std::string joinHorizontal(const std::vector<std::string_view>& blocks) {
  // Each line measured once: a frame joins its panes' every line.
  std::vector<std::vector<std::string_view>> split;
  // Runs parallel to split: lineWidths[i][row] is the width of split[i][row].
  std::vector<std::vector<int>> lineWidths;
  std::vector<int> widths;
  std::size_t tallest = 0;
  for (auto b : blocks) {
    // The pieces are views into the caller's blocks, which must stay alive until the rows are
    // built.
    split.push_back(splitLines(b));
    std::vector<int>& lw = lineWidths.emplace_back();
    lw.reserve(split.back().size());
    int widest = 0;
    for (auto line : split.back()) {
      lw.push_back(text::displayWidth(line));
      widest = std::max(widest, lw.back());
    }
    widths.push_back(widest);
    tallest = std::max(tallest, split.back().size());
  }
  std::vector<std::string> out(tallest);
  // Goes block by block, so each row is filled to this block's width before the next block is
  // added to it.
  for (std::size_t i = 0; i < split.size(); ++i) {
    for (std::size_t row = 0; row < tallest; ++row) {
      const bool has = row < split[i].size();
      if (has) out[row] += split[i][row];
      // A missing row gets the full width in blanks. Joining "ab\nc" with "x" gives "abx" and "c"
      // followed by two blanks; the last block is filled too, so all rows end equally wide.
      out[row].append(static_cast<std::size_t>(widths[i] - (has ? lineWidths[i][row] : 0)), ' ');
    }
  }
  return joinLines(out);
}

std::string place(int w, int h, std::string_view block) {
  std::vector<std::string_view> lines = splitLines(block);
  const int bw = width(block);
  const int bh = static_cast<int>(lines.size());
  // With w = 10 and bw = 5, left is 2 and right is 3.
  const int left = bw < w ? (w - bw) / 2 : 0;
  const int right = bw < w ? w - bw - left : 0;
  const int top = bh < h ? (h - bh) / 2 : 0;
  const int bottom = bh < h ? h - bh - top : 0;
  const int total = left + bw + right;

  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(top + bh + bottom));
  // When the block is wider than the area, total is the block's own width, so blank rows still
  // match it.
  const std::string blank(static_cast<std::size_t>(total), ' ');
  for (int i = 0; i < top; ++i)
    out.push_back(blank);
  for (auto line : lines) {
    std::string row(static_cast<std::size_t>(left), ' ');
    row += line;
    // Filled to the block's width first, so short lines stay left-aligned within the block instead
    // of being centred one by one.
    row.append(static_cast<std::size_t>(bw - text::displayWidth(line) + right), ' ');
    out.push_back(std::move(row));
  }
  for (int i = 0; i < bottom; ++i)
    out.push_back(blank);
  return joinLines(out);
}

}  // namespace nemta::style
