// Local time on Windows: the C runtime's conversion, which covers 1970 to
// 3000, and a civil-calendar conversion with the zone's standard offset
// beyond that.
#ifdef _WIN32

#include <cstdint>
#include <ctime>

#include "platform/local_time.hpp"

namespace nemta::platform {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The proleptic Gregorian date of a count of seconds from 1970 (after
// Howard Hinnant's days-to-civil algorithm).
void civil(std::int64_t seconds, std::tm& out) {
  const std::int64_t days = floorDiv(seconds, 86400);
  const std::int64_t secs = seconds - days * 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  out = std::tm{};
  out.tm_year = static_cast<int>(year - 1900);
  out.tm_mon = static_cast<int>(month - 1);
  out.tm_mday = static_cast<int>(day);
  out.tm_hour = static_cast<int>(secs / 3600);
  out.tm_min = static_cast<int>(secs / 60 % 60);
  out.tm_sec = static_cast<int>(secs % 60);
  const std::int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
  out.tm_wday = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
  out.tm_yday = kBefore[month - 1] + static_cast<int>(day) - 1 + (leap && month > 2);
}

}  // namespace

bool localTime(std::time_t t, std::tm& out) {
  std::tm result{};
  if (localtime_s(&result, &t) == 0) {
    out = result;
    return true;
  }
  _tzset();
  civil(static_cast<std::int64_t>(t) - _timezone, out);  // _timezone: seconds west of UTC
  return true;
}

}  // namespace nemta::platform

#endif
