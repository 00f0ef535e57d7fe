// Styled text as a person reads it: escape sequences removed.
#pragma once

#include <string>
#include <string_view>

#include "text/width.hpp"

namespace nemta::testing {

inline std::string plain(std::string_view s) {
  std::string out;
  for (std::size_t at = 0; at < s.size();) {
    if (std::size_t n = text::escapeLength(s, at)) {
      at += n;
    } else {
      out += s[at++];
    }
  }
  return out;
}

}  // namespace nemta::testing
