#include "tui/finder.hpp"

#include <algorithm>
#include <cstring>

#include "text/case.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

// Whether the text holds the one character `rune` (UTF-8). Its last byte
// is looked for first: in Cyrillic text every other byte is a lead byte,
// while the last byte tells the letters apart.
bool holdsRune(std::string_view text, std::string_view rune) {
  const auto last = static_cast<unsigned char>(rune.back());
  const std::size_t lead = rune.size() - 1;
  const char* at = text.data() + lead;
  const char* end = text.data() + text.size();
  while (at < end) {
    const auto* hit =
        static_cast<const char*>(std::memchr(at, last, static_cast<std::size_t>(end - at)));
    if (hit == nullptr) return false;
    if (std::string_view(hit - lead, lead) == rune.substr(0, lead)) return true;
    at = hit + 1;
  }
  return false;
}

}  // namespace

Finder::Finder() {
  field_.prompt = "Найти: ";
  field_.promptStyle = dimStyle();
  field_.charLimit = 200;
}

void Finder::show() {
  shown_ = true;
  // The last query again, selected: typing starts a new one.
  field_.setValue(query_);
  field_.selectAll();
  field_.focus();
}

void Finder::hide() {
  shown_ = false;
  loading_ = false;
  field_.blur();
}

void Finder::setQuery(std::string_view query) {
  query_ = std::string(query);
  folded_ = text::toLower(query);
  foldedRunes_.clear();
  for (std::size_t at = 0; at < folded_.size();) {
    const text::Rune r = text::decodeRune(folded_, at);
    foldedRunes_ += r.valid ? r.cp : U'\uFFFD';
    at += r.size;
  }
  searcher_.emplace(folded_.cbegin(), folded_.cend());
  first_.clear();
  firstUpper_.clear();
  const text::Rune r = text::decodeRune(folded_, 0);
  if (!r.valid) return;
  char32_t upper = 0;
  // (The Kelvin sign folds to "k" and a dotted capital I to "i".)
  if (r.cp < 0x80 && r.cp != 'k' && r.cp != 'i') {
    upper = r.cp >= 'a' && r.cp <= 'z' ? r.cp - 0x20 : r.cp;
  } else if (r.cp >= 0x430 && r.cp <= 0x44F) {
    upper = r.cp - 0x20;  // а–я, А–Я
  } else if (r.cp >= 0x450 && r.cp <= 0x45F) {
    upper = r.cp - 0x50;  // ѐ–џ, Ѐ–Џ
  } else {
    return;
  }
  text::appendUtf8(first_, r.cp);
  text::appendUtf8(firstUpper_, upper);
}

bool Finder::holds(std::string_view text) const {
  if (!searcher_) return false;
  if (!first_.empty() && !holdsRune(text, first_) && !holdsRune(text, firstUpper_)) return false;
  text::toLowerInto(text, buffer_);
  return std::search(buffer_.cbegin(), buffer_.cend(), *searcher_) != buffer_.cend();
}

bool Finder::matches(const Message& m, const std::vector<std::string>& senders) const {
  if (folded_.empty()) return false;
  if (holds(m.Text)) return true;
  for (const std::string& s : senders) {
    if (s == m.SenderID) return true;
  }
  if (m.Reply && holds(m.Reply->Text)) return true;
  for (const Media& media : m.Media) {
    if (holds(media.Name)) return true;
  }
  return false;
}

std::vector<std::pair<std::size_t, std::size_t>> Finder::occurrences(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (foldedRunes_.empty() || !holds(text)) return out;
  // Code point by code point, as the text was lowered: the ranges are the
  // text's own bytes whatever lowering did to their lengths.
  std::u32string runes;
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    const text::Rune r = text::decodeRune(text, at);
    runes += r.valid ? text::unicode::toLower(r.cp) : U'\uFFFD';
    starts.push_back(at);
    at += r.size;
  }
  starts.push_back(text.size());
  const std::size_t n = foldedRunes_.size();
  for (std::size_t i = 0; i + n <= runes.size();) {
    if (std::u32string_view(runes).substr(i, n) == foldedRunes_) {
      out.emplace_back(starts[i], starts[i + n]);
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace nemta::tui
