/*
 * Looks at the last two digits first, so 111 takes `many` though 121 takes `one`.
 */
#include "text/plural.hpp"

namespace nemta::text {

std::string_view pluralForm(std::int64_t n, std::string_view one, std::string_view few,
                            std::string_view many) {
  // Negating as unsigned also holds for the lowest int64, whose magnitude has no signed form.
  const std::uint64_t v = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t tens = v % 100;
  const std::uint64_t units = v % 10;
  if (tens >= 11 && tens <= 14) return many;
  if (units == 1) return one;
  if (units >= 2 && units <= 4) return few;
  return many;
}

}  // namespace nemta::text
