// The colour theme of the full-screen interface, chosen from the environment.
#pragma once

namespace nemta {

// Dark unless COLORFGBG's last field is "7" or "15"; NEMTA_THEME "light" or
// "dark" overrides. Null pointers stand for unset variables.
bool isDarkTheme(const char* colorfgbg, const char* nemtaTheme);

// Sets the styling kit's dark-background flag from the environment.
void detectTheme();

}  // namespace nemta
