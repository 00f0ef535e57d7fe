// Measuring, cutting and wrapping styled text. Escape sequences take no
// cells and are never split; widths are per grapheme cluster.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nemta::style {

// The lines of a text ("\n" separated; an empty text is one empty line).
std::vector<std::string_view> splitLines(std::string_view s);
std::string joinLines(const std::vector<std::string>& lines);

// Cells of the widest line.
int width(std::string_view s);
// Number of lines.
int height(std::string_view s);

// One line cut after `cells` cells; a wide character that would cross the
// limit is left out. Escape sequences after the cut are kept, so styles
// still end where they did.
std::string cut(std::string_view line, int cells);

// Word-wrapped so that no line is wider than `cells`; words longer than
// that are broken. Existing line breaks stay.
std::string wrap(std::string_view s, int cells);

// Tabs become four spaces and CR LF becomes LF.
std::string normalize(std::string_view s);

}  // namespace nemta::style
