#include "store/match.hpp"

#include "text/case.hpp"

namespace nemta::store {

std::string matchQuery(std::string_view text) {
  std::string out;
  std::string word;
  const auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += '"';
    // ё as е, as the index holds it.
    for (const char c : text::yoAsYe(word)) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
    word.clear();
  };
  for (const char ch : text) {
    // Control characters part words too: a NUL would end the query early,
    // and the index would refuse what is left.
    if (ch == ' ' || static_cast<unsigned char>(ch) < 0x20 || ch == '\x7F') {
      flush();
    } else {
      word += ch;
    }
  }
  const bool typing = !word.empty();
  flush();
  if (typing) out += '*';
  return out;
}

}  // namespace nemta::store
