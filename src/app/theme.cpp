// Theme detection.
#include "app/theme.hpp"

#include <cstdlib>
#include <string_view>

#include "style/theme.hpp"

namespace nemta {

// Reduces two environment strings to one flag without touching global state; detectTheme reads the
// variables and passes the result to the styling kit.
bool isDarkTheme(const char* colorfgbg, const char* nemtaTheme) {
  bool dark = true;
  if (colorfgbg != nullptr && *colorfgbg != '\0') {
    std::string_view v(colorfgbg);
    // "0;15" yields "15", so light; a value without a semicolon is compared whole.
    std::string_view background = v.substr(v.rfind(';') + 1);  // npos + 1 == 0
    dark = !(background == "7" || background == "15");
  }
  if (nemtaTheme != nullptr) {
    std::string_view t(nemtaTheme);
    // Matching is exact, so "Light" or an empty value keeps the COLORFGBG result.
    if (t == "light") dark = false;
    if (t == "dark") dark = true;
  }
  return dark;
}

void detectTheme() {
  style::setDarkBackground(isDarkTheme(std::getenv("COLORFGBG"), std::getenv("NEMTA_THEME")));
}

}  // namespace nemta
