// Lower-casing and trimming with utf8proc.
#include "text/case.hpp"

#include <utf8proc.h>

#include "text/utf8.hpp"

namespace nemta::text {
namespace {

bool isSpace(char32_t cp) {
  if (cp == ' ' || (cp >= '\t' && cp <= '\r') || cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
    return true;
  }
  return utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_ZS;
}

}  // namespace

std::string toLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    Rune r = decodeRune(s, at);
    if (r.valid) {
      appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r.cp))));
    } else {
      out += s[at];
    }
    at += r.size;
  }
  return out;
}

std::string_view trimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    Rune r = decodeRune(s, start);
    if (!r.valid || !isSpace(r.cp)) break;
    start += r.size;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last code point.
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80)
      --back;
    Rune r = decodeRune(s, back);
    if (!r.valid || back + r.size != end || !isSpace(r.cp)) break;
    end = back;
  }
  return s.substr(start, end - start);
}

}  // namespace nemta::text
