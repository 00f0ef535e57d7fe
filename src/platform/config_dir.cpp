// Per-user configuration directory on Unix-like systems.
#include "platform/config_dir.hpp"

#include <cstdlib>

namespace nemta::platform {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

#ifndef __APPLE__
// $<variable> when absolute (a relative one is invalid by the
// base-directory rules), else $HOME/<fallback>; "" without a home.
std::string baseDir(const char* variable, const char* fallback) {
  if (std::string xdg = env(variable); !xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = env("HOME");
  return home.empty() ? std::string() : home + "/" + fallback;
}
#endif

}  // namespace

std::string homeDir() {
  return env("HOME");
}

std::string userConfigDir() {
#ifdef __APPLE__
  std::string home = homeDir();
  return home.empty() ? std::string() : home + "/Library/Application Support";
#else
  return baseDir("XDG_CONFIG_HOME", ".config");
#endif
}

std::string userCacheDir() {
#ifdef __APPLE__
  std::string home = homeDir();
  return home.empty() ? std::string() : home + "/Library/Caches";
#else
  return baseDir("XDG_CACHE_HOME", ".cache");
#endif
}

}  // namespace nemta::platform
