// Local time for the screen's labels; the TZ environment decides the zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace nemta::tui {

inline std::tm localTime(std::int64_t ts) {
  std::tm out{};
  const std::time_t t = static_cast<std::time_t>(ts);
  localtime_r(&t, &out);
  return out;
}

// Two decimal digits, as in 09:05.
inline std::string twoDigits(int v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

inline bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

}  // namespace nemta::tui
