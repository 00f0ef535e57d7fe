// UTF-8 decoding, code-point counting and the code-point based cut `clip`.
// Invalid input is never rejected: each byte that does not start a valid
// sequence counts as one code point and reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nemta::text {

inline constexpr char32_t kReplacement = U'\uFFFD';
inline constexpr std::string_view kReplacementUtf8 = "\uFFFD";
inline constexpr std::string_view kEllipsis = "…";

struct Rune {
  char32_t cp;       // kReplacement for an invalid byte
  std::size_t size;  // bytes consumed, at least 1 (0 only at the end)
  bool valid;
};

// Decodes the code point starting at byte `at` of `s`.
Rune decodeRune(std::string_view s, std::size_t at);

void appendUtf8(std::string& out, char32_t cp);

// Number of code points, an invalid byte counting as one.
std::size_t runeCount(std::string_view s);

// The text itself when it has at most n code points, else its first n - 1
// code points followed by "…". Nothing is left for n <= 0.
std::string clip(std::string_view s, int n);

}  // namespace nemta::text
