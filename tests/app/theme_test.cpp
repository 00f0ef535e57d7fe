// Theme detection from COLORFGBG and NEMTA_THEME.
#include "app/theme.hpp"

#include <gtest/gtest.h>

namespace nemta {
namespace {

// Runs isDarkTheme over pairs of the two values, where nullptr stands for an unset variable.
TEST(Theme, FollowsColorfgbgAndNemtaTheme) {
  struct Case {
    const char* colorfgbg;
    const char* theme;
    bool dark;
  };
  // The part after the last ; decides: 7 and 15 are light, the rest here dark, an empty or absent
  // part too. The exact words dark and light override it; Light and the empty text do not.
  const Case cases[] = {
      {nullptr, nullptr, true},         {"", nullptr, true},
      {"0;15", nullptr, false},         {"7", nullptr, false},
      {"15;0", nullptr, true},          {"17", nullptr, true},
      {"0;default;15", nullptr, false}, {"15;", nullptr, true},
      {"0;15", "dark", true},           {"15;0", "light", false},
      {nullptr, "light", false},        {"0;15", "Light", false},
      {"15;0", "Light", true},          {"0;7", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isDarkTheme(c.colorfgbg, c.theme), c.dark)
        << (c.colorfgbg ? c.colorfgbg : "(unset)") << " / " << (c.theme ? c.theme : "(unset)");
  }
}

}  // namespace
}  // namespace nemta
