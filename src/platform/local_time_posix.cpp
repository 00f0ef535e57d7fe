// Local time on POSIX systems.
#include <time.h>

#include "platform/local_time.hpp"

namespace nemta::platform {

bool localTime(std::time_t t, std::tm& out) {
  std::tm result{};
  if (::localtime_r(&t, &result) == nullptr) return false;
  out = result;
  return true;
}

}  // namespace nemta::platform
