// Handing a web address to the user's browser.
#pragma once

#include <string_view>

namespace nemta::platform {

// True for an http or https address that is safe to hand to the system's
// opener: no other scheme (file:, javascript:, a bare path, a leading '-')
// and no control characters, blanks or double quotes.
bool isWebAddress(std::string_view url);

// Starts the system's handler for a web address without waiting for it;
// true when it could be started. Anything but a web address gives false.
bool openBrowser(std::string_view url);

}  // namespace nemta::platform
