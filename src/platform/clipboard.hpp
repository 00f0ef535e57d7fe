// The system's clipboard, where the program can write it itself.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace nemta::platform {

// Whether there is one (Windows). Elsewhere copying goes through the
// terminal (OSC 52), which also reaches the clipboard over SSH.
bool hasClipboard();

// Puts UTF-8 text on it, line ends as the system writes them; the reason
// when it could not.
std::expected<void, std::string> copyToClipboard(std::string_view text);

}  // namespace nemta::platform
