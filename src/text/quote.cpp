// Quoting for error messages.
#include "text/quote.hpp"

#include <cstdio>

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace nemta::text {
namespace {

bool isPrintable(char32_t cp) {
  // The plain blank is tested apart because it is a separator by category; other separators, such
  // as the no-break space, come out escaped.
  if (cp == ' ') return true;
  // Letters, marks, numbers, punctuation and symbols are printable.
  return unicode::category(cp) == unicode::Category::kOther;
}

void appendHex(std::string& out, const char* format, unsigned value) {
  // The longest escape, \U with eight digits, takes 10 characters and the closing null.
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t at = 0; at < s.size();) {
    Rune r = decodeRune(s, at);
    if (!r.valid) {
      appendHex(out, "\\x%02x", static_cast<unsigned char>(s[at]));
    } else if (r.cp == '"' || r.cp == '\\') {
      // Escaping the backslash too keeps a typed \n (two characters) apart from a real line feed:
      // the first shows as \\n, the second as \n.
      out += '\\';
      out += static_cast<char>(r.cp);
    } else if (isPrintable(r.cp)) {
      out.append(s.substr(at, r.size));
    } else {
      switch (r.cp) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (r.cp < 0x80) {
            appendHex(out, "\\x%02x", static_cast<unsigned>(r.cp));
          } else if (r.cp < 0x10000) {
            appendHex(out, "\\u%04x", static_cast<unsigned>(r.cp));
          } else {
            appendHex(out, "\\U%08x", static_cast<unsigned>(r.cp));
          }
      }
    }
    at += r.size;
  }
  out += '"';
  return out;
}

}  // namespace nemta::text
