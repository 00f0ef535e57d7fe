// The cookie jar against RFC 6265: parsing, domains, paths, expiry,
// replacement and the order of the Cookie header.
#include "api/cookie_jar.hpp"

#include <gtest/gtest.h>

namespace nemta {
namespace {

// Feeds Set-Cookie lines to a CookieJar and checks which cookies it sends back, in which order.
// The bulk is a table: each row fills a fresh jar with answers from one target, then asks for the
// Cookie header meant for another. Separate tests cover the passing of time, cookies restored from
// saved pairs, and the date parser. The moment is an argument of every jar call, so the tests
// choose it themselves and never wait.
constexpr CookieJar::Time kNow = 1797325200;  // 2026-12-15 09:00:00 UTC

// The defaults give the root path over plain http, so a row spells out only what it is about.
CookieJar::Target at(std::string host, std::string path = "/", bool secure = false) {
  return {std::move(host), std::move(path), secure};
}

// Each case: Set-Cookie lines from one target, then what another sends.
TEST(CookieJar, StoresAndSendsAfterTheRules) {
  struct Case {
    const char* what;
    // Received in order into one jar, so a later line can replace or delete what an earlier one
    // stored.
    std::vector<std::string> lines;
    CookieJar::Target from;
    CookieJar::Target to;
    // Empty when no cookie may be sent.
    std::string want;
  };
  // The folder of this path, /api/v1, is what a cookie without a usable Path gets: /api/v1/x is
  // sent sid=abc, /api/other is sent nothing.
  const auto site = at("a.example.com", "/api/v1/me");
  // In the ordering row d (/api/v1) goes before a (/api), while b and c share / and keep their
  // order of arrival. An already expired line removes the stored cookie of that name and path, so
  // a=1, b=2, then a=x with Max-Age=0 leaves b=2.
  const Case cases[] = {
      {"plain", {"sid=abc"}, site, at("a.example.com", "/api/v1/x"), "sid=abc"},
      {"blanks trimmed", {"  sid =  abc  ; Path=/"}, site, at("a.example.com"), "sid=abc"},
      {"empty value", {"sid=; Path=/"}, site, at("a.example.com"), "sid="},
      {"no name",
       {"=v; Path=/", "; Path=/; HttpOnly", "novalue; Path=/"},
       site,
       at("a.example.com"),
       ""},
      {"default path is the folder", {"sid=1"}, site, at("a.example.com", "/api/other"), ""},
      {"path prefix at a slash", {"a=1; Path=/api"}, site, at("a.example.com", "/api/v1"), "a=1"},
      {"path prefix not at a slash", {"a=1; Path=/api"}, site, at("a.example.com", "/apix"), ""},
      {"path not absolute: default",
       {"a=1; Path=x"},
       site,
       at("a.example.com", "/api/v1/y"),
       "a=1"},
      {"host-only stays on its host", {"a=1; Path=/"}, site, at("b.a.example.com"), ""},
      {"domain cookie for subdomains",
       {"a=1; Domain=.Example.COM; Path=/"},
       site,
       at("b.example.com"),
       "a=1"},
      {"domain cookie for the domain",
       {"a=1; Domain=example.com; Path=/"},
       site,
       at("example.com"),
       "a=1"},
      {"foreign domain ignored", {"a=1; Domain=other.com; Path=/"}, site, at("other.com"), ""},
      {"no public-suffix list", {"a=1; Domain=com; Path=/"}, site, at("b.com"), "a=1"},
      {"empty domain ignored", {"a=1; Domain=; Path=/"}, site, at("b.a.example.com"), ""},
      {"IP hosts match whole", {"a=1; Domain=0.0.1; Path=/"}, at("127.0.0.1"), at("127.0.0.1"), ""},
      {"secure not over http", {"a=1; Secure; Path=/"}, site, at("a.example.com"), ""},
      {"secure over https", {"a=1; Secure; Path=/"}, site, at("a.example.com", "/", true), "a=1"},
      {"max-age wins over expires",
       {"a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
       site,
       at("a.example.com", "/api/v1"),
       "a=1"},
      {"max-age wins, either order",
       {"a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Max-Age=0"},
       site,
       at("a.example.com", "/api/v1"),
       ""},
      {"expires in the past deletes",
       {"a=1; Path=/", "a=2; Path=/; Expires=Sun, 06 Nov 1994 08:49:37 GMT"},
       site,
       at("a.example.com"),
       ""},
      {"max-age 0 deletes",
       {"a=1; Path=/", "b=2; Path=/", "a=x; Path=/; Max-Age=0"},
       site,
       at("a.example.com"),
       "b=2"},
      {"bad max-age ignored", {"a=1; Path=/; Max-Age=1x"}, site, at("a.example.com"), "a=1"},
      {"huge max-age",
       {"a=1; Path=/; Max-Age=99999999999999999999999"},
       site,
       at("a.example.com"),
       "a=1"},
      {"far expiry",
       {"a=1; Path=/; Expires=Fri, 31 Dec 9999 23:59:59 GMT"},
       site,
       at("a.example.com"),
       "a=1"},
      {"longer paths first, then older",
       {"b=1; Path=/", "a=1; Path=/api", "c=1; Path=/", "d=1; Path=/api/v1"},
       site,
       at("a.example.com", "/api/v1/me"),
       "d=1; a=1; b=1; c=1"},
      {"replacement keeps its place",
       {"a=1; Path=/", "b=2; Path=/", "a=3; Path=/"},
       site,
       at("a.example.com"),
       "a=3; b=2"},
      {"same name, other path: two",
       {"a=1; Path=/", "a=2; Path=/api"},
       site,
       at("a.example.com", "/api"),
       "a=2; a=1"},
  };
  for (const auto& c : cases) {
    // A new jar per row, or cookies left by one row would show up in the next.
    CookieJar jar;
    for (const auto& line : c.lines)
      jar.receive(line, c.from, kNow);
    // Asked at the same moment the lines were received, so Max-Age=0 has to count as expired at
    // once.
    EXPECT_EQ(jar.header(c.to, kNow), c.want) << c.what;
  }
}

TEST(CookieJar, ExpiresWithTime) {
  CookieJar jar;
  const auto site = at("a.example.com");
  jar.receive("a=1; Max-Age=60", site, kNow);
  // 09:00:30 is kNow + 30, half the life of the cookie above.
  jar.receive("b=2; Expires=Tue, 15 Dec 2026 09:00:30 GMT", site, kNow);
  jar.receive("c=3", site, kNow);  // a session cookie
  EXPECT_EQ(jar.header(site, kNow + 29), "a=1; b=2; c=3");
  // The expiry second itself is already too late: b is sent at +29 and gone at +30.
  EXPECT_EQ(jar.header(site, kNow + 30), "a=1; c=3");
  // Max-Age ends the same way at +60, while c has no deadline and stays.
  EXPECT_EQ(jar.header(site, kNow + 60), "c=3");
}

TEST(CookieJar, RestoredCookiesAreHostOnlyForTheWholeSite) {
  CookieJar jar;
  const auto site = at("a.example.com", "/prefix");
  // The pair with an empty name is dropped; the other two keep their order.
  jar.restore({{"sid", "s1"}, {"csrftoken", "c1"}, {"", "x"}}, site, kNow);
  EXPECT_EQ(jar.header(at("a.example.com", "/anything"), kNow), "sid=s1; csrftoken=c1");
  EXPECT_EQ(jar.header(at("b.a.example.com"), kNow), "");
  jar.receive("sid=s2; Path=/", site, kNow);  // the service rotates it: same place
  // Same name, host and path as the restored sid, so the value changes in place. Had restoring
  // used another path, there would now be two sid cookies.
  EXPECT_EQ(jar.matching(site, kNow),
            (std::vector<savedCookie>{{"sid", "s2"}, {"csrftoken", "c1"}}));
}

TEST(CookieJar, CookieDates) {
  struct Case {
    const char* text;
    CookieJar::Time want;  // -1: not a date
  };
  // The first four rows spell the same second in different ways. Impossible days, the year 1600,
  // hour 24 and a missing time are refused.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"6 nov 1994 8:49:37", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Wed, 01 Jan 2025 00:00:00 GMT", 1735689600},
      {"01 Jan 69 00:00:00", 3124224000},  // two-digit years below 70 are 20xx
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Mon, 30 Feb 2026 00:00:00 GMT", -1},
      {"Sun, 06 Nov 1600 08:49:37 GMT", -1},
      {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
      {"Sun, 06 Nov 1994", -1},
      {"tomorrow", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    CookieJar::Time t = 0;
    const bool ok = parseCookieDate(c.text, t);
    EXPECT_EQ(ok, c.want != -1) << c.text;
    // The time is compared only after a successful parse. Zero cannot mark a failure, since the
    // start of 1970 is a valid date with that value.
    if (ok) {
      EXPECT_EQ(t, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace nemta
