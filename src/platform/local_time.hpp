// Local time of a Unix time, in the zone the TZ environment (or the
// system) names.
#pragma once

#include <ctime>

namespace nemta::platform {

// Fills `out` with the local time of `t`; false when the system cannot
// tell (then `out` is left as it was). Windows converts the years 1970 to
// 3000 itself; outside them the zone's standard offset applies.
bool localTime(std::time_t t, std::tm& out);

}  // namespace nemta::platform
