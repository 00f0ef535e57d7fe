// Only web addresses reach the system's opener.
#include "platform/browser.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

#include "platform/process.hpp"

namespace nemta::platform {
namespace {

// An address needs http or https in any case, something after the slashes, and no space, control
// or double quote. A leading dash is refused, since an opener could take it for an option.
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
  // The limit is 2000 bytes in all: the base has 10, so 1990 more pass and 1991 do not.
  EXPECT_TRUE(isWebAddress(base + std::string(2000 - base.size(), 'a')));
  EXPECT_FALSE(isWebAddress(base + std::string(2001 - base.size(), 'a')));
}

#ifndef _WIN32
// $BROWSER comes first: its programs are tried in order, each given the
// address as its one argument, never through a shell, however the address
// reads to one.
TEST(Browser, TheUsersBrowserGetsTheAddressAsOneArgument) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nemta-browser-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path log = dir / "got";
  const std::filesystem::path fake = dir / "fake-browser";
  {
    std::ofstream script(fake);
    // Records the number of arguments and the first one, so a single intact argument reads as "1|"
    // and the address.
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << log.string() << "'\n";
  }
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  // ${IFS} would give a shell its space, as a real space is refused by isWebAddress.
  const std::string url =
      "https://x.example/$(touch${IFS}" + (dir / "pwned").string() + ")`id`;ls|cat&x=1";
  ASSERT_TRUE(isWebAddress(url));
  // The first program does not exist, so success depends on going on to the second.
  const std::string browsers = "nemta-no-such-browser:" + fake.string();
  ::setenv("BROWSER", browsers.c_str(), 1);
  EXPECT_TRUE(openBrowser(url));
  ::unsetenv("BROWSER");
  std::string got;
  // The browser runs in the background; its log is polled for up to two seconds.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    std::getline(in, got);
  }
  EXPECT_EQ(got, "1|" + url);
  // This file would exist had a shell run the substitution in the address.
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::filesystem::remove_all(dir);
}
#endif

TEST(Browser, RefusedAddressesStartNothing) {
  EXPECT_FALSE(openBrowser("file:///etc/passwd"));
  EXPECT_FALSE(openBrowser("-x"));
}

}  // namespace
}  // namespace nemta::platform

namespace nemta::platform {
namespace {

// The result tells whether the program started, not how it ended: "exit 3" still counts as true.
// An unknown program and an empty command give false.
TEST(Process, StartsInTheBackgroundOrSaysItCouldNot) {
  EXPECT_TRUE(startInBackground({"true"}));
  EXPECT_TRUE(startInBackground({"sh", "-c", "exit 3"}, {"PATH=/usr/bin:/bin"}));
  EXPECT_FALSE(startInBackground({"nemta-no-such-program"}));
  EXPECT_FALSE(startInBackground({}));
}

}  // namespace
}  // namespace nemta::platform
