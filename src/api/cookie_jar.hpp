// The cookie jar of a Client, after RFC 6265 and without a public-suffix
// list: Set-Cookie lines in, the Cookie header out. The same on every
// system. Not locked itself: the Client holds its lock around every call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"

namespace nemta {

class CookieJar {
 public:
  // Times are Unix seconds: expiry dates reach the year 9999 and beyond,
  // past what a clock's time point holds.
  using Time = std::int64_t;

  // Where a request went: the host as matched (lower case, IPv6 without
  // brackets), the path of its URL and whether it was https.
  struct Target {
    std::string host;
    std::string path;
    bool secure = false;
  };

  // Stores what one Set-Cookie header value says, as set by an answer to a
  // request for `target`. Lines without a name, or with a Domain the host
  // does not belong to, are ignored whole.
  void receive(std::string_view setCookie, const Target& target, Time now);

  // Host-only cookies for the target's host with path "/", as if it had set
  // them in this order: the session file's cookies coming back.
  void restore(const std::vector<savedCookie>& cookies, const Target& target, Time now);

  // The cookies a request for `target` carries, in the order they are sent:
  // longer paths first, then those created earlier.
  std::vector<savedCookie> matching(const Target& target, Time now) const;

  // The Cookie header's value for `target`; empty when no cookie goes.
  std::string header(const Target& target, Time now) const;

 private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, no leading dot
    std::string path;
    bool hostOnly = true;
    bool secure = false;
    bool persistent = false;
    Time expiry = 0;
    std::uint64_t created = 0;  // creation order, kept when a cookie is replaced
  };
  void store(Cookie cookie, Time now);

  std::vector<Cookie> cookies_;
  std::uint64_t nextCreated_ = 0;
};

// The time an RFC 6265 cookie-date names (the Expires attribute); false
// when the text is not one.
bool parseCookieDate(std::string_view text, CookieJar::Time& out);

}  // namespace nemta
