// Lower-casing and trimming.
#include "text/case.hpp"

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace nemta::text {
namespace {

// The explicit tests cover white space outside the Zs category: the controls U+0009 to U+000D,
// U+0085, and the line and paragraph separators. Others, such as U+00A0, are left to the table.
bool isSpace(char32_t cp) {
  if (cp == ' ' || (cp >= '\t' && cp <= '\r') || cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
    return true;
  }
  return unicode::category(cp) == unicode::Category::kSpaceSeparator;
}

}  // namespace

std::string yoAsYe(std::string_view s) {
  std::string out(s);
  // ё is D1 91 and Ё is D0 81; е is D0 B5 and Е is D0 95: the same length.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    // In valid UTF-8 a lead byte is never a continuation byte, so a pair cannot match across two
    // letters.
    if (out[i] == '\xD1' && out[i + 1] == '\x91') {
      out[i] = '\xD0';
      out[i + 1] = '\xB5';
    } else if (out[i] == '\xD0' && out[i + 1] == '\x81') {
      out[i + 1] = '\x95';
    }
  }
  return out;
}

std::string toLower(std::string_view s) {
  std::string out;
  toLowerInto(s, out);
  return out;
}

void toLowerInto(std::string_view s, std::string& out) {
  // `s` must not view `out`, which is emptied before `s` is read.
  out.clear();
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    const char c = s[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      ++at;
      continue;
    }
    // Basic Cyrillic (U+0400–U+045F) without the tables: searching a
    // Russian history lowers it whole.
    if ((c == '\xD0' || c == '\xD1') && at + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[at + 1]);
      // D0 pairs up to BF and D1 pairs up to 9F end at U+045F; later ones, such as D1 A0, take the
      // table path below.
      if (next >= 0x80 && (c == '\xD0' ? next <= 0xBF : next <= 0x9F)) {
        if (c == '\xD0' && next <= 0x8F) {  // Ѐ–Џ to ѐ–џ
          out += '\xD1';
          // Lower case lies 0x50 further on, which changes the lead byte: D0 80 (U+0400) becomes
          // D1 90 (U+0450).
          out += static_cast<char>(next + 0x10);
        } else if (c == '\xD0' && next <= 0x9F) {  // А–П to а–п
          out += '\xD0';
          out += static_cast<char>(next + 0x20);
        } else if (c == '\xD0' && next <= 0xAF) {  // Р–Я to р–я
          out += '\xD1';
          out += static_cast<char>(next - 0x20);
        } else {
          out += c;
          out += static_cast<char>(next);
        }
        at += 2;
        continue;
      }
    }
    Rune r = decodeRune(s, at);
    if (r.valid) {
      appendUtf8(out, unicode::toLower(r.cp));
    } else {
      // The raw byte is copied, not the U+FFFD that decodeRune reports; its size of 1 moves on by
      // just that byte.
      out += s[at];
    }
    at += r.size;
  }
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
    const std::size_t back = runeStartBefore(s, end, start);
    Rune r = decodeRune(s, back);
    // The rune must reach exactly to `end`: for a blank followed by a stray 0x80, `back` lands on
    // the blank, whose size of 1 falls short, so both bytes stay.
    if (!r.valid || back + r.size != end || !isSpace(r.cp)) break;
    end = back;
  }
  return s.substr(start, end - start);
}

}  // namespace nemta::text
