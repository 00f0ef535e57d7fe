// Local time for the screen's labels; the TZ environment decides the zone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/local_time.hpp"

namespace nemta::tui {

// Timestamps come from the service and may be anything an int64 holds.
// Kept to the years 1 to 9999 (a day inside, for every time zone), every
// label has a sane year and no difference of two of them overflows.
inline constexpr std::int64_t kEarliestTime = -62135510400;  // 0001-01-02 00:00:00 UTC
inline constexpr std::int64_t kLatestTime = 253402214399;    // 9999-12-30 23:59:59 UTC
inline std::int64_t clampTime(std::int64_t ts) {
  return std::clamp(ts, kEarliestTime, kLatestTime);
}

inline std::tm localTime(std::int64_t ts) {
  std::tm out{};
  platform::localTime(static_cast<std::time_t>(clampTime(ts)), out);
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
