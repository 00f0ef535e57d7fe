// The caret of the focused field, marked inside rendered text. Zero cells
// wide and never part of remote text (which cannot carry ESC); the
// renderer removes it and parks the terminal's own cursor there, so input
// methods and screen readers follow the caret.
#pragma once

#include <string_view>

namespace nemta::style {

inline constexpr std::string_view kCaret = "\x1b_nemta:caret\x1b\\";

}  // namespace nemta::style
