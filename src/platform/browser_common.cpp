// Which addresses may reach the system's opener.
#include "platform/browser.hpp"

namespace nemta::platform {

bool isWebAddress(std::string_view url) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (lower(url[i]) != prefix[i]) return false;
    }
    return true;
  };
  std::size_t rest;
  if (startsWith("https://")) {
    rest = 8;
  } else if (startsWith("http://")) {
    rest = 7;
  } else {
    return false;
  }
  if (url.size() == rest) return false;  // no host
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // A double quote would end the argument on a Windows command line.
    if (u <= 0x20 || u == 0x7F || c == '"') return false;
  }
  return true;
}

}  // namespace nemta::platform
