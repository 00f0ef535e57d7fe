// Quoting a text for an error message, so that what the user typed shows
// exactly, invisible characters included.
#pragma once

#include <string>
#include <string_view>

namespace nemta::text {

// The text between double quotes; quotes and backslashes escaped, control
// and other invisible characters as \n, \t, \xHH, \uHHHH or \UHHHHHHHH,
// invalid bytes as \xHH.
std::string quote(std::string_view s);

}  // namespace nemta::text
