// The palette, the seven named styles and fit().
#pragma once

#include <string>
#include <string_view>

#include "style/color.hpp"
#include "style/style.hpp"

namespace nemta::tui {

// Adaptive colours resolve by the dark-background flag when drawn.
const style::Color& accentColor();
const style::Color& dimColor();
const style::Color& lineColor();
const style::Color& selectionBg();
const style::Color& onlineColor();

const style::Style& boldStyle();
const style::Style& dimStyle();
const style::Style& accentStyle();
const style::Style& badgeStyle();
const style::Style& mutedBadgeStyle();
const style::Style& headerStyle();
const style::Style& keyStyle();

// The text filled with spaces to exactly `width` cells, or cut to at most
// `width` cells ending in "…"; empty for a width below 1. A wide character
// is never split.
std::string fit(std::string_view text, int width);

// `s` written `n` times, for rules and day lines.
std::string repeat(std::string_view s, int n);

// A text from the service made safe to draw: controls inert, line breaks as
// blanks.
std::string safe(std::string_view text);

}  // namespace nemta::tui
