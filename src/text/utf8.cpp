// UTF-8 decoding shared by every text helper.
#include "text/utf8.hpp"

namespace nemta::text {

// Expects a valid code point, as surrogates and values past U+10FFFF are not checked for. U+0451
// takes the second branch: 0xC0 | 0x11 and 0x80 | 0x11 give D1 91.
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
  // decodeRune consumes at least one byte before the end, so the loop finishes on invalid input
  // too.
  for (std::size_t at = 0; at < s.size(); at += decodeRune(s, at).size)
    ++count;
  return count;
}

std::string clip(std::string_view s, int n) {
  if (n <= 0) return {};
  std::size_t at = 0;
  std::size_t kept = 0;  // bytes of the first n - 1 code points
  for (int i = 0; i < n; ++i) {
    if (at >= s.size()) return std::string(s);
    // With n = 3, "abcd" sets `kept` to 2 and gives "ab…", while "abc" reaches its end in the loop
    // and is returned whole below.
    if (i == n - 1) kept = at;
    at += decodeRune(s, at).size;
  }
  if (at >= s.size()) return std::string(s);
  std::string out(s.substr(0, kept));
  out.append(kEllipsis);
  return out;
}

}  // namespace nemta::text
