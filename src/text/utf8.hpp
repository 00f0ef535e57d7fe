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

// Decodes the code point starting at byte `at` of `s`; also when the
// program is compiled (the key tables' names).
constexpr Rune decodeRune(std::string_view s, std::size_t at) {
  if (at >= s.size()) return {kReplacement, 0, false};
  const auto p = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const std::size_t left = s.size() - at;
  const unsigned char b0 = p(0);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t n;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1, false};
  }
  if (left < n) return {kReplacement, 1, false};
  for (std::size_t i = 1; i < n; ++i) {
    if ((p(i) & 0xC0) != 0x80) return {kReplacement, 1, false};
    cp = (cp << 6) | (p(i) & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are invalid.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    return {kReplacement, 1, false};
  }
  return {cp, n, true};
}

void appendUtf8(std::string& out, char32_t cp);

// Where the code point before byte `at` (> `from`) starts: back over its
// continuation bytes, but not before `from`.
constexpr std::size_t runeStartBefore(std::string_view s, std::size_t at, std::size_t from = 0) {
  std::size_t back = at - 1;
  while (back > from && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80)
    --back;
  return back;
}

// Number of code points, an invalid byte counting as one.
std::size_t runeCount(std::string_view s);

// The text itself when it has at most n code points, else its first n - 1
// code points followed by "…". Nothing is left for n <= 0.
std::string clip(std::string_view s, int n);

}  // namespace nemta::text
