// Only web addresses reach the system's opener.
#include "platform/browser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/process.hpp"

namespace nemta::platform {
namespace {

// Checks which addresses pass for web addresses, that openBrowser() refuses others, and that
// startInBackground() reports whether a program could be started.
TEST(Browser, OnlyWebAddressesAreHandedOver) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://nemta.example/login/app/confirm?code=K", true},
      {"http://127.0.0.1:8080/c", true},
      {"HTTPS://nemta.example/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/etc/passwd", false},
      {"-e https://x/", false},
      {"--help", false},
      {"https://", false},
      {"https://x/\x1b[2J", false},
      {"https://x/ y", false},
      {"https://x/\"&calc", false},
      {"ftp://x/", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isWebAddress(c.url), c.ok) << c.url;
  const std::string base = "https://x/";
  // The base has 10 characters, so 1990 letters make exactly 2000, the longest accepted address;
  // one more makes 2001 and is refused.
  EXPECT_TRUE(isWebAddress(base + std::string(2000 - base.size(), 'a')));
  EXPECT_FALSE(isWebAddress(base + std::string(2001 - base.size(), 'a')));
}

TEST(Browser, RefusedAddressesStartNothing) {
  EXPECT_FALSE(openBrowser("file:///etc/passwd"));
  EXPECT_FALSE(openBrowser("-x"));
}

}  // namespace
}  // namespace nemta::platform

namespace nemta::platform {
namespace {

TEST(Process, StartsInTheBackgroundOrSaysItCouldNot) {
  EXPECT_TRUE(startInBackground({"true"}));
  // An exit status of 3 still counts as success: the result tells of the start, not of how the
  // program ended.
  EXPECT_TRUE(startInBackground({"sh", "-c", "exit 3"}, {"PATH=/usr/bin:/bin"}));
  EXPECT_FALSE(startInBackground({"nemta-no-such-program"}));
  // An empty command has no program to run and gives false, not a crash.
  EXPECT_FALSE(startInBackground({}));
}

}  // namespace
}  // namespace nemta::platform
