// Display width in terminal cells, measured per grapheme cluster. Escape
// sequences take no cells, so styled text measures like its plain form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nemta::text {

// Length in bytes of the escape sequence (CSI, OSC, DCS/SOS/PM/APC or a
// two-byte ESC form) starting at `at`, or 0 when none starts there. An
// unterminated sequence runs to the end of `s`.
std::size_t escapeLength(std::string_view s, std::size_t at);

// The text as a person reads it: every escape sequence removed.
std::string withoutEscapes(std::string_view s);

struct Grapheme {
  std::size_t size;  // bytes, at least 1 before the end of `s`
  int width;         // cells: 0, 1 or 2
};

// The grapheme cluster starting at `at`; `at` must not start an escape.
// An invalid UTF-8 byte is a cluster of its own, one cell wide (it is
// drawn as U+FFFD).
Grapheme nextGrapheme(std::string_view s, std::size_t at);

// The same over code points, for text being edited: the end of the
// cluster starting at `at` (past it; `at` must be before the end) and its
// cells, by the same rules.
struct ClusterSpan {
  std::size_t end;
  int width;
};
ClusterSpan nextCluster(std::u32string_view cps, std::size_t at);
// A code point that joins nothing before or after it when its neighbour is
// one too: Latin below the combining marks, Cyrillic letters. Between two
// of them lies a cluster boundary whatever came before.
bool plainCodePoint(char32_t cp);

// Whether terminals disagree on the cells of this grapheme cluster: several
// code points with an emoji in them (a ZWJ sequence, an emoji with U+FE0F
// or a skin tone, a flag). What follows one is best placed by an absolute
// cursor move.
bool uncertainWidth(std::string_view cluster);

// Cells the text takes on one line.
int displayWidth(std::string_view s);

}  // namespace nemta::text
