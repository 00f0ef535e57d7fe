#include "text/links.hpp"

#include <algorithm>
#include <cctype>

namespace nemta::text {
namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

std::size_t schemeLength(std::string_view s) {
  if (startsWithNoCase(s, "https://")) return 8;
  if (startsWithNoCase(s, "http://")) return 7;
  return 0;
}

bool endsAddress(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>';
}

}  // namespace

bool isWebAddress(std::string_view url) {
  const std::size_t rest = schemeLength(url);
  if (rest == 0 || url.size() == rest || url.size() > kMaxAddress) return false;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // A double quote would end the argument on a Windows command line.
    if (u <= 0x20 || u == 0x7F || c == '"') return false;
  }
  return true;
}

std::vector<Span> findWebAddresses(std::string_view s) {
  std::vector<Span> out;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t found = std::min(s.find("http", at), s.size());
    const std::size_t upper = std::min(s.find("HTTP", at), s.size());
    const std::size_t start = std::min(found, upper);
    if (start >= s.size()) break;
    // Inside a word ("xhttp://") is no address.
    const bool wordBefore =
        start > 0 && (std::isalnum(static_cast<unsigned char>(s[start - 1])) != 0);
    const std::size_t scheme = wordBefore ? 0 : schemeLength(s.substr(start));
    if (scheme == 0) {
      at = start + 4;
      continue;
    }
    std::size_t end = start + scheme;
    while (end < s.size() && !endsAddress(s[end]))
      ++end;
    const std::size_t next = end;
    // What ends a sentence is not part of the address, nor a closing
    // parenthesis without its opening one. The counts are taken once, so a
    // long run of them costs its length.
    const auto first = s.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = s.begin() + static_cast<std::ptrdiff_t>(end);
    const auto opens = std::count(first, last, '(');
    auto closes = std::count(first, last, ')');
    while (end > start + scheme) {
      const char c = s[end - 1];
      if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'') {
        --end;
      } else if (c == ')' && closes > opens) {
        --end;
        --closes;
      } else {
        break;
      }
    }
    if (isWebAddress(s.substr(start, end - start))) out.push_back({start, end});
    at = next;
  }
  return out;
}

}  // namespace nemta::text
