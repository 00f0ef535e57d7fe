// The generated Unicode tables (unicode_data.cpp, written by
// scripts/unicode-tables); read through text/unicode.hpp only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nemta::text::detail {

struct LowerPair {
  char32_t from;
  char32_t to;
};

extern const std::uint16_t kProps[];
extern const std::uint16_t kStage1[];
extern const std::uint8_t kStage2[];
extern const LowerPair kLower[];
extern const std::size_t kLowerCount;

}  // namespace nemta::text::detail
