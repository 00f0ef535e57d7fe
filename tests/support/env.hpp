// Setting the environment in tests, the same way on every system.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace nemta::testing {

inline void setEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unsetEnv(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
  ::unsetenv(name.c_str());
#endif
}

// A fixed zone of UTC+3 (Moscow's since 2014) that every C runtime reads.
inline void useMoscowTime() {
  setEnv("TZ", "MSK-3");
#ifdef _WIN32
  _tzset();
#else
  ::tzset();
#endif
}

// The variable that names the folder holding nemta/session.json.
#ifdef _WIN32
inline constexpr const char* kConfigDirVariable = "AppData";
#else
inline constexpr const char* kConfigDirVariable = "XDG_CONFIG_HOME";
#endif

}  // namespace nemta::testing
