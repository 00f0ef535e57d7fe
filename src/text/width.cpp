// Grapheme segmentation and cell widths.
#include "text/width.hpp"

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace nemta::text {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

bool inRange(char c, unsigned char lo, unsigned char hi) {
  auto u = static_cast<unsigned char>(c);
  return u >= lo && u <= hi;
}

// End of a string-type sequence (OSC and friends): BEL or ESC '\'.
std::size_t stringEnd(std::string_view s, std::size_t from, bool belEnds) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (belEnds && s[i] == kBel) return i + 1;
    if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
  }
  return s.size();
}

bool isRegionalIndicator(char32_t cp) {
  return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

int clusterBaseWidth(const Rune& r) {
  if (!r.valid) return 1;
  return unicode::charWidth(r.cp);
}

}  // namespace

std::size_t escapeLength(std::string_view s, std::size_t at) {
  if (at >= s.size() || s[at] != kEsc) return 0;
  if (at + 1 >= s.size()) return 1;
  const char kind = s[at + 1];
  switch (kind) {
    case '[': {
      std::size_t i = at + 2;
      while (i < s.size() && inRange(s[i], 0x30, 0x3F))
        ++i;
      while (i < s.size() && inRange(s[i], 0x20, 0x2F))
        ++i;
      if (i < s.size() && inRange(s[i], 0x40, 0x7E)) ++i;
      return i - at;
    }
    case ']':
      return stringEnd(s, at + 2, true) - at;
    case 'P':
    case 'X':
    case '^':
    case '_':
      return stringEnd(s, at + 2, kind != 'P') - at;
    default: {
      std::size_t i = at + 1;
      while (i < s.size() && inRange(s[i], 0x20, 0x2F))
        ++i;
      if (i < s.size() && inRange(s[i], 0x30, 0x7E)) ++i;
      return i - at;
    }
  }
}

namespace {

// A letter of U+0400 to U+047F, two bytes: the Russian alphabet and its
// neighbours, one cell each and never joined to what follows unless that
// is a mark.
bool isCyrillicLetterAt(std::string_view s, std::size_t at) {
  if (at + 1 >= s.size()) return false;
  const auto lead = static_cast<unsigned char>(s[at]);
  const auto next = static_cast<unsigned char>(s[at + 1]);
  return (lead == 0xD0 || lead == 0xD1) && next >= 0x80 && next <= 0xBF;
}

}  // namespace

Grapheme nextGrapheme(std::string_view s, std::size_t at) {
  // The common text at no cost: a printable ASCII character or a Cyrillic
  // letter stands alone when ASCII or such a letter comes next, as every
  // rule of segmentation agrees.
  if (at < s.size()) {
    const auto c = static_cast<unsigned char>(s[at]);
    std::size_t size = 0;
    if (c >= 0x20 && c < 0x7F) {
      size = 1;
    } else if (isCyrillicLetterAt(s, at)) {
      size = 2;
    }
    if (size > 0 && (at + size == s.size() || static_cast<unsigned char>(s[at + size]) < 0x80 ||
                     isCyrillicLetterAt(s, at + size))) {
      return {size, 1};
    }
  }
  Rune first = decodeRune(s, at);
  if (first.size == 0) return {0, 0};
  int width = clusterBaseWidth(first);
  std::size_t end = at + first.size;
  if (!first.valid) return {first.size, width};

  unicode::BreakState state;
  char32_t prev = first.cp;
  bool seenBase = width > 0;
  while (end < s.size() && s[end] != kEsc) {
    Rune r = decodeRune(s, end);
    if (!r.valid) break;
    if (unicode::graphemeBreak(prev, r.cp, state)) break;
    if (r.cp == 0xFE0F || (isRegionalIndicator(prev) && isRegionalIndicator(r.cp))) {
      width = 2;  // emoji presentation or a flag: terminals draw two cells
    } else if (!seenBase) {
      width = clusterBaseWidth(r);
      seenBase = width > 0;
    }
    prev = r.cp;
    end += r.size;
  }
  return {end - at, width};
}

bool plainCodePoint(char32_t cp) {
  // Latin below the combining marks, and the Cyrillic letters.
  return (cp >= 0x20 && cp < 0x300) || (cp >= 0x400 && cp < 0x483) || (cp >= 0x48A && cp < 0x530);
}

ClusterSpan nextCluster(std::u32string_view cps, std::size_t at) {
  char32_t prev = cps[at];
  // The common text at no cost: a plain letter stands alone before another
  // or a line break, as every rule of segmentation agrees.
  if (plainCodePoint(prev) &&
      (at + 1 == cps.size() || plainCodePoint(cps[at + 1]) || cps[at + 1] == '\n')) {
    return {at + 1, unicode::charWidth(prev)};
  }
  int width = unicode::charWidth(prev);
  bool seenBase = width > 0;
  unicode::BreakState state;
  std::size_t end = at + 1;
  for (; end < cps.size(); ++end) {
    const char32_t cp = cps[end];
    if (unicode::graphemeBreak(prev, cp, state)) break;
    if (cp == 0xFE0F || (isRegionalIndicator(prev) && isRegionalIndicator(cp))) {
      width = 2;
    } else if (!seenBase) {
      width = unicode::charWidth(cp);
      seenBase = width > 0;
    }
    prev = cp;
  }
  return {end, width};
}

bool uncertainWidth(std::string_view cluster) {
  // One code point alone is measured alike everywhere.
  if (cluster.size() <= 1) return false;
  const Rune first = decodeRune(cluster, 0);
  if (!first.valid || first.size == cluster.size()) return false;
  for (std::size_t at = 0; at < cluster.size();) {
    const Rune r = decodeRune(cluster, at);
    if (!r.valid) return false;
    if (r.cp == 0xFE0F || r.cp == 0x200D || isRegionalIndicator(r.cp) ||
        (r.cp >= 0x1F3FB && r.cp <= 0x1F3FF) || r.cp >= 0x1F000) {
      return true;
    }
    at += r.size;
  }
  return false;
}

int displayWidth(std::string_view s) {
  int width = 0;
  for (std::size_t at = 0; at < s.size();) {
    // The bulk of a line in one loop: printable ASCII and Cyrillic letters
    // are a cell each, standing alone where ASCII or such a letter follows
    // (the first step of nextGrapheme, without a call for each).
    for (;;) {
      const auto c = static_cast<unsigned char>(s[at]);
      const std::size_t size = c >= 0x20 && c < 0x7F ? 1 : isCyrillicLetterAt(s, at) ? 2 : 0;
      const std::size_t next = at + size;
      if (size == 0 || (next < s.size() && static_cast<unsigned char>(s[next]) >= 0x80 &&
                        !isCyrillicLetterAt(s, next))) {
        break;
      }
      ++width;
      at = next;
      if (at == s.size()) return width;
    }
    if (std::size_t esc = escapeLength(s, at)) {
      at += esc;
      continue;
    }
    Grapheme g = nextGrapheme(s, at);
    width += g.width;
    at += g.size;
  }
  return width;
}

std::string withoutEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    if (std::size_t n = escapeLength(s, at)) {
      at += n;
    } else {
      out += s[at++];
    }
  }
  return out;
}

}  // namespace nemta::text
