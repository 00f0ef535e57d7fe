// Russian plurals: the form a count takes (1 знак, 2 знака, 5 знаков; 11-14
// always take the third).
#pragma once

#include <cstdint>
#include <string_view>

namespace nemta::text {

// `one` for 1, 21, 101…; `few` for 2-4, 22-24…; `many` for the rest.
std::string_view pluralForm(std::int64_t n, std::string_view one, std::string_view few,
                            std::string_view many);

}  // namespace nemta::text
