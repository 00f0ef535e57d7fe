// Handing a web address to the user's browser.
#pragma once

#include <string_view>

namespace nemta::platform {

// text::isWebAddress: http or https, no controls, blanks or double quotes,
// at most 2 000 bytes.
bool isWebAddress(std::string_view url);

// Starts the system's handler for a web address without waiting for it;
// true when it could be started. Anything but a web address gives false.
bool openBrowser(std::string_view url);

}  // namespace nemta::platform
