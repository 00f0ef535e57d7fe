// Desktop notifications and the terminal bell for new activity.
#pragma once

#include <string>

namespace nemta::notify {

inline constexpr int kTitleLimit = 60;  // code points
inline constexpr int kBodyLimit = 140;

// Sanitises the texts as the screen does (the body keeps its line feeds),
// cuts them to their limits and raises the notification; returns at once,
// never waits for it, and says nothing when it fails.
void notifyDesktop(const std::string& title, const std::string& body);

// Writes one BEL byte to standard output, beside the screen's output.
void ringBell();

}  // namespace nemta::notify
