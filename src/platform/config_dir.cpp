// Per-user configuration directory on Unix-like systems.
#include "platform/config_dir.hpp"

#include <cstdlib>

namespace nemta::platform {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string homeDir() {
  return env("HOME");
}

std::string userConfigDir() {
#ifdef __APPLE__
  std::string home = homeDir();
  return home.empty() ? std::string() : home + "/Library/Application Support";
#else
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules.
  if (std::string xdg = env("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = homeDir();
  return home.empty() ? std::string() : home + "/.config";
#endif
}

std::string userCacheDir() {
#ifdef __APPLE__
  std::string home = homeDir();
  return home.empty() ? std::string() : home + "/Library/Caches";
#else
  if (std::string xdg = env("XDG_CACHE_HOME"); !xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = homeDir();
  return home.empty() ? std::string() : home + "/.cache";
#endif
}

}  // namespace nemta::platform
