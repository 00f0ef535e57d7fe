// Base64 (RFC 4648, with padding).
#pragma once

#include <string>
#include <string_view>

namespace nemta::text {

std::string base64(std::string_view bytes);

}  // namespace nemta::text
