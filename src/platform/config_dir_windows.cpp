// Per-user configuration directory on Windows: %AppData%.
#ifdef _WIN32

#include <windows.h>

#include "platform/config_dir.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {

// Environment names are case-insensitive on Windows, so AppData and APPDATA
// are the same variable.
std::string userConfigDir() {
  return envUtf8(L"AppData");
}

std::string userCacheDir() {
  return envUtf8(L"LOCALAPPDATA");
}

std::string homeDir() {
  return envUtf8(L"HOME");
}

}  // namespace nemta::platform

#endif
