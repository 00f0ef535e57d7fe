// UTF-8 decoding shared by every text helper.
#include "text/utf8.hpp"

namespace nemta::text {

Rune decodeRune(std::string_view s, std::size_t at) {
  // Size 0 appears only here; a loop that stops at s.size() therefore moves on at every step.
  if (at >= s.size()) return {kReplacement, 0, false};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  const std::size_t left = s.size() - at;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t n;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 could only begin overlong forms and 0x80 to 0xBF only continue a sequence, so
  // they fall through to the invalid case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1, false};
  }
  // Only one byte is consumed on failure, so decoding resumes at the very next byte. A text ending
  // in the cut-off pair E2 80 gives two replacements.
  if (left < n) return {kReplacement, 1, false};
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {kReplacement, 1, false};
    // Each continuation byte adds six bits: D0 9F gives (0x10 << 6) | 0x1F = 0x41F.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are invalid.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    return {kReplacement, 1, false};
  }
  return {cp, n, true};
}

// The value is not checked: cp must be a code point up to U+10FFFF and no surrogate, or the bytes
// written will not decode again.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t runeCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < s.size(); at += decodeRune(s, at).size)
    ++count;
  return count;
}

// Walks n code points, noting where the last of them starts, as the ellipsis takes its place if
// text remains. "abcd" with n = 3 stops at byte 3 with kept = 2 and gives "ab…"; "abc" ends
// exactly there and is returned whole.
std::string clip(std::string_view s, int n) {
  if (n <= 0) return {};
  std::size_t at = 0;
  std::size_t kept = 0;  // bytes of the first n - 1 code points
  for (int i = 0; i < n; ++i) {
    if (at >= s.size()) return std::string(s);
    if (i == n - 1) kept = at;
    at += decodeRune(s, at).size;
  }
  if (at >= s.size()) return std::string(s);
  std::string out(s.substr(0, kept));
  out.append(kEllipsis);
  return out;
}

}  // namespace nemta::text
