// The one address parser of the HTTP client (curl and WinHTTP), the live
// socket and the proxy rules.
#include "text/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nemta::text {
namespace {

TEST(Url, AddressesComeApartOneWay) {
  struct Case {
    std::string in;
    // An absent or empty port stays empty in port, while authority fills in the scheme's own: 443
    // for https and wss, 80 for http and ws.
    std::string scheme, userInfo, host, port, target, path, authority;
  };
  // The scheme comes out in lower case, but the host keeps its case. User info ends at the last @,
  // so a@b@h gives a@b and h, and %40 stays undecoded. A target without a path gains a slash, as
  // h?t becomes /?t, and it keeps the query and fragment that path() drops.
  const Case cases[] = {
      {"https://nemta.example", "https", "", "nemta.example", "", "/", "/", "nemta.example:443"},
      {"HTTP://Nemta.Example:8080/prefix/?q=1#f", "http", "", "Nemta.Example", "8080",
       "/prefix/?q=1#f", "/prefix/", "Nemta.Example:8080"},
      {"wss://h?t=a&b#c%d+/=", "wss", "", "h", "", "/?t=a&b#c%d+/=", "/", "h:443"},
      {"ws://h#x", "ws", "", "h", "", "/#x", "/", "h:80"},
      {"http://[::1]:9000/x", "http", "", "::1", "9000", "/x", "/x", "[::1]:9000"},
      {"http://[fe80::1]", "http", "", "fe80::1", "", "/", "/", "[fe80::1]:80"},
      {"http://u:p%40ss@h:1/", "http", "u:p%40ss", "h", "1", "/", "/", "h:1"},
      {"http://a@b@h/", "http", "a@b", "h", "", "/", "/", "h:80"},
      {"https://h:/", "https", "", "h", "", "/", "/", "h:443"},
      {"https://хост.рф/", "https", "", "хост.рф", "", "/", "/", "хост.рф:443"},
  };
  for (const Case& c : cases) {
    const auto u = parseUrl(c.in);
    // Stops the test on a refusal, since the checks below dereference u.
    ASSERT_TRUE(u.has_value()) << c.in;
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->userInfo, c.userInfo) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
    EXPECT_EQ(u->port, c.port) << c.in;
    EXPECT_EQ(u->target, c.target) << c.in;
    EXPECT_EQ(u->path(), c.path) << c.in;
    // An IPv6 host is stored without its brackets and gets them back here, or its colons would run
    // into the port's.
    EXPECT_EQ(u->authority(true), c.authority) << c.in;
  }
  // Refused, for every transport alike.
  const std::string refused[] = {
      "nemta.example",
      "localhost:8080",
      "",
      "://h",
      "1http://h",
      "http://",
      "http:///x",
      "https://?q",
      "http://#f",
      "http://u@/x",
      "http://h:65536/",
      "http://h:8o/",
      "http://h:123456/",
      "http://::1/",
      "http://[::1/",
      "http://[::1]x/",
      "http://a b/",
      "http://a\tb/",
      "http://a<b/",
      "http://a\x7f/",
  };
  // 65536 is one past the highest port, and localhost:8080 fails for want of a scheme and ://.
  for (const std::string& r : refused)
    EXPECT_FALSE(parseUrl(r).has_value()) << r;
}

}  // namespace
}  // namespace nemta::text
