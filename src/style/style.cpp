// The render pipeline of a style.
#include "style/style.hpp"

#include <algorithm>
#include <vector>

#include "style/text.hpp"
#include "text/width.hpp"

namespace nemta::style {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

// Wraps a line in the style's sequence. An inner reset would also end the
// outer style, so the outer sequence is repeated after each one.
std::string paint(std::string_view line, const std::string& on) {
  // Without a sequence there is nothing to end, so no reset is added either.
  if (on.empty()) return std::string(line);
  std::string out = on;
  for (std::size_t at = 0; at < line.size();) {
    auto next = line.find(kReset, at);
    if (next == std::string_view::npos) {
      out.append(line.substr(at));
      break;
    }
    // Copies up to and including the inner reset, then turns the outer style on again for what
    // follows.
    out.append(line.substr(at, next - at + kReset.size()));
    out += on;
    at = next + kReset.size();
  }
  out += kReset;
  return out;
}

std::string spaces(int n) {
  // The clamp must come before the cast, where a negative count would turn into a huge size.
  return std::string(static_cast<std::size_t>(std::max(n, 0)), ' ');
}

}  // namespace

Style Style::bold(bool on) const {
  return with(&Style::bold_, on);
}
Style Style::italic(bool on) const {
  return with(&Style::italic_, on);
}
Style Style::reverse(bool on) const {
  return with(&Style::reverse_, on);
}
Style Style::foreground(Color c) const {
  return with(&Style::fg_, c);
}
Style Style::background(Color c) const {
  return with(&Style::bg_, c);
}
Style Style::width(int cells) const {
  return with(&Style::width_, cells);
}
Style Style::height(int lines) const {
  return with(&Style::height_, lines);
}
Style Style::maxWidth(int cells) const {
  return with(&Style::maxWidth_, cells);
}
Style Style::maxHeight(int lines) const {
  return with(&Style::maxHeight_, lines);
}
Style Style::padding(int vertical, int horizontal) const {
  return with(&Style::padV_, vertical).with(&Style::padH_, horizontal);
}
Style Style::roundedBorder(Color c) const {
  return with(&Style::border_, true).with(&Style::borderColor_, c);
}

std::string Style::sgr() const {
  std::string params;
  auto add = [&](std::string_view p) {
    if (p.empty()) return;
    if (!params.empty()) params += ';';
    params += p;
  };
  if (bold_) add("1");
  if (italic_) add("3");
  if (reverse_) add("7");
  add(foregroundParams(fg_));
  add(backgroundParams(bg_));
  // Returning a bare "\x1b[m" for no parameters would be a reset, not a sequence without effect.
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

std::string Style::render(std::string_view input) const {
  // Comes before any measuring, because tabs change the width and a CR would otherwise stay at the
  // end of a line.
  std::string body = normalize(input);
  // With width 20 and horizontal padding 2 the text wraps at 16. The minimum of 1 matters because
  // wrap() leaves text alone for less.
  if (width_ > 0) body = wrap(body, std::max(width_ - 2 * padH_, 1));

  // These are views into body, so body must not change until the lines below are built.
  std::vector<std::string_view> raw = splitLines(body);
  int widest = 0;
  for (auto line : raw)
    widest = std::max(widest, text::displayWidth(line));
  // Width n fills every line, padding included, to n cells.
  const int inner = std::max(widest, width_ - 2 * padH_);

  const std::string on = sgr();
  std::vector<std::string> lines;
  lines.reserve(raw.size() + 2 * static_cast<std::size_t>(padV_));
  // Painted once and reused for both vertical paddings and the height fill, so the background
  // covers them as well.
  const std::string blank = paint(spaces(inner + 2 * padH_), on);
  for (int i = 0; i < padV_; ++i)
    lines.push_back(blank);
  for (auto line : raw) {
    std::string filled = spaces(padH_);
    filled += line;
    filled += spaces(inner - text::displayWidth(line) + padH_);
    lines.push_back(paint(filled, on));
  }
  for (int i = 0; i < padV_; ++i)
    lines.push_back(blank);
  // The fill goes below the bottom padding. height_ counts the padding but not the border, which
  // is added afterwards.
  while (static_cast<int>(lines.size()) < height_)
    lines.push_back(blank);

  if (border_) {
    // A fresh style with only the border's colour, so the text's attributes and background do not
    // reach the frame.
    const std::string edgeOn = Style().foreground(borderColor_).sgr();
    const int w = inner + 2 * padH_;
    std::string horizontal;
    for (int i = 0; i < w; ++i)
      horizontal += "─";
    std::vector<std::string> framed;
    framed.reserve(lines.size() + 2);
    framed.push_back(paint("╭" + horizontal + "╮", edgeOn));
    // The edges are painted apart from the line, which already carries its own sequence and reset.
    for (auto& line : lines)
      framed.push_back(paint("│", edgeOn) + line + paint("│", edgeOn));
    framed.push_back(paint("╰" + horizontal + "╯", edgeOn));
    lines = std::move(framed);
  }

  // The limits apply to the framed result, so they can take away the right or bottom edge. cut()
  // keeps the escape sequences past the cut, so the closing reset survives.
  if (maxWidth_ > 0) {
    for (auto& line : lines) {
      if (text::displayWidth(line) > maxWidth_) line = cut(line, maxWidth_);
    }
  }
  if (maxHeight_ > 0 && static_cast<int>(lines.size()) > maxHeight_) {
    lines.resize(static_cast<std::size_t>(maxHeight_));
  }
  return joinLines(lines);
}

}  // namespace nemta::style
