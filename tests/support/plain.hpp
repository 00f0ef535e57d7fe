// Styled text as a person reads it: escape sequences removed.
#pragma once

#include <string>
#include <string_view>

#include "text/width.hpp"

namespace nemta::testing {

inline std::string plain(std::string_view s) {
  return text::withoutEscapes(s);
}

}  // namespace nemta::testing
