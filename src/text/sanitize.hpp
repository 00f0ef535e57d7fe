// Makes text from the service safe to draw: nothing in it can reach the
// terminal as a control. ESC, the other C0 controls, DEL, C1 controls, the
// bidirectional override and isolate controls and invalid UTF-8 each become
// U+FFFD, which the terminal draws as an inert character.
#pragma once

#include <string>
#include <string_view>

namespace nemta::text {

enum class Lines {
  kJoin,  // a line feed is replaced like any other control
  kKeep,  // line feeds stay (and CR LF becomes LF) where lines matter
};

// A tab becomes this many blanks.
inline constexpr int kTabWidth = 4;

std::string sanitize(std::string_view s, Lines lines = Lines::kJoin);

}  // namespace nemta::text
