// Unicode properties of code points, from tables generated out of the
// Unicode Character Database 15.0: cell width, grapheme cluster breaks
// (UAX #29), the general categories the helpers ask about, and simple
// lower-casing. The same on every platform.
#pragma once

#include <cstdint>

namespace nemta::text::unicode {

enum class Category : std::uint8_t {
  kOther,
  kSpaceSeparator,      // Zs
  kLineOrParagraphSep,  // Zl, Zp
  kControl,             // Cc
  kFormat,              // Cf
  kSurrogate,           // Cs
  kPrivateUse,          // Co
  kUnassigned,          // Cn
};

// Cells a code point takes on its own: 0, 1 or 2.
int charWidth(char32_t cp);

Category category(char32_t cp);

// The simple lower-case mapping; the code point itself when it has none.
char32_t toLower(char32_t cp);

// What the break decision carries from one pair of code points to the next.
struct BreakState {
  bool pictographicRun = false;  // the text so far ends in Extended_Pictographic Extend*
  bool oddIndicators = false;    // it ends in an odd run of regional indicators
};

// True when a grapheme cluster boundary lies between `prev` and `next`.
// Feed every adjacent pair of a text in order, with one state started
// fresh at the text's first code point.
bool graphemeBreak(char32_t prev, char32_t next, BreakState& state);

}  // namespace nemta::text::unicode
