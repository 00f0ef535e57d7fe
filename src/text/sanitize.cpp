// The sanitiser for remote text.
#include "text/sanitize.hpp"

#include "text/utf8.hpp"

namespace nemta::text {
namespace {

bool isUnsafe(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string sanitize(std::string_view s, Lines lines) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    Rune r = decodeRune(s, at);
    const std::size_t from = at;
    at += r.size;
    if (!r.valid) {
      out.append(kReplacementUtf8);
    } else if (r.cp == '\t') {
      out.append(kTabWidth, ' ');
    } else if (lines == Lines::kKeep && r.cp == '\n') {
      out += '\n';
    } else if (lines == Lines::kKeep && r.cp == '\r' && at < s.size() && s[at] == '\n') {
      // CR LF reads as one line break; the LF comes next
    } else if (isUnsafe(r.cp)) {
      out.append(kReplacementUtf8);
    } else {
      out.append(s.substr(from, r.size));
    }
  }
  return out;
}

}  // namespace nemta::text
