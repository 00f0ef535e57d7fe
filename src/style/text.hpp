// Measuring, cutting and wrapping styled text. Escape sequences take no
// cells and are never split; widths are per grapheme cluster.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// `text` as a terminal hyperlink (OSC 8) to `url`, which must be a web
// address; links with the same `id` are one link however they are cut.
// Bytes outside printable ASCII in the address are percent-encoded.
std::string link(std::string_view url, std::string_view id, std::string_view text);
inline constexpr std::string_view kLinkEnd = "\x1b]8;;\x1b\\";

// Every line closes the links it opens and reopens the one still open from
// the line before, so each line stands alone wherever it is drawn.
std::vector<std::string> closeLinksPerLine(std::vector<std::string> lines);

// `line` with the runs [first, second) of its text (byte offsets into the
// text without escape sequences; in order, apart) also in the style whose
// sequence is `on`. The line's own styles go on around and inside them.
std::string highlight(std::string_view line,
                      std::span<const std::pair<std::size_t, std::size_t>> runs,
                      std::string_view on);

// Tabs become four spaces and CR LF becomes LF.
std::string normalize(std::string_view s);

}  // namespace nemta::style
