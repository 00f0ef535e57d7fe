// The program's version: the version line, the usage text, the sign-in
// banner and the User-Agent text all show it.
#pragma once

#include <string_view>

namespace nemta {

inline constexpr std::string_view kVersion = "0.1.1";

}  // namespace nemta
