// Where per-user configuration lives on this system.
#pragma once

#include <string>

namespace nemta::platform {

// The system's per-user configuration directory, or "" when it has none:
// %AppData% on Windows; $XDG_CONFIG_HOME when absolute, else $HOME/.config on
// Linux; $HOME/Library/Application Support on macOS.
std::string userConfigDir();

// The system's per-user cache directory, or "" when it has none:
// %LOCALAPPDATA% on Windows; $XDG_CACHE_HOME when absolute, else
// $HOME/.cache on Linux; $HOME/Library/Caches on macOS.
std::string userCacheDir();

// $HOME, or "" when unset.
std::string homeDir();

}  // namespace nemta::platform
