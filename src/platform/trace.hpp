// Timing marks for measuring the running program from outside: when the
// environment variable NEMTA_TRACE names a file, every mark appends a line
// "<milliseconds since start> <what>" to it. Off, a mark costs one test.
#pragma once

#include <string_view>

namespace nemta::platform {

bool tracing();
void traceMark(std::string_view what);

}  // namespace nemta::platform
