// Words as the local store's index reads them, for marking what it found.
#include "text/words.hpp"

#include <algorithm>

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace nemta::text {
namespace {

// A word of a text: where it is, and its letters as compared (lower case,
// ё as е).
struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::size_t> ends;  // the end of each letter in the text
  std::u32string folded;
};

std::vector<Word> wordsOf(std::string_view s) {
  std::vector<Word> out;
  bool in = false;
  for (std::size_t at = 0; at < s.size();) {
    const Rune r = decodeRune(s, at);
    const std::size_t next = at + std::max<std::size_t>(r.size, 1);
    if (!r.valid || !isWordChar(r.cp)) {
      in = false;
      at = next;
      continue;
    }
    if (!in) out.push_back({at, at, {}, {}});
    in = true;
    char32_t cp = unicode::toLower(r.cp);
    if (cp == U'ё') cp = U'е';
    out.back().folded += cp;
    out.back().ends.push_back(next);
    out.back().end = next;
    at = next;
  }
  return out;
}

}  // namespace

// The tables here know no letters: the blocks that are none are named.
bool isWordChar(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  }
  if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;    // punctuation, arrows, symbols
  if (cp >= 0x3000 && cp <= 0x303F) return false;    // CJK punctuation
  if (cp >= 0xFE00 && cp <= 0xFE0F) return false;    // variation selectors
  if (cp >= 0x1F000 && cp <= 0x1FAFF) return false;  // pictographs
  return unicode::category(cp) == unicode::Category::kOther;
}

std::vector<std::pair<std::size_t, std::size_t>> wordRuns(std::string_view text,
                                                          std::string_view query) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  const std::vector<Word> asked = wordsOf(query);
  if (asked.empty()) return runs;
  // The last word is still being typed unless the query ends in a space.
  const bool prefix = asked.back().end == query.size();
  for (const Word& w : wordsOf(text)) {
    std::size_t end = 0;
    for (std::size_t k = 0; k < asked.size(); ++k) {
      const std::u32string& q = asked[k].folded;
      if (w.folded == q) {
        end = w.end;
        break;
      }
      if (prefix && k + 1 == asked.size() && w.folded.starts_with(q)) end = w.ends[q.size() - 1];
    }
    if (end > 0) runs.emplace_back(w.start, end);
  }
  return runs;
}

}  // namespace nemta::text
