// Set-Cookie parsing, storage and retrieval as RFC 6265 sections 5.1 to 5.4
// describe them, without a public-suffix list.
#include "api/cookie_jar.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace nemta {
namespace {

// kNever marks cookies without an expiry and is also the ceiling for a huge Max-Age. kLongAgo is
// not later than any possible time, so store drops a cookie that carries it.
constexpr CookieJar::Time kNever = std::numeric_limits<CookieJar::Time>::max();
constexpr CookieJar::Time kLongAgo = std::numeric_limits<CookieJar::Time>::min();

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// Strips spaces and tabs only, from both ends; inner blanks stay in names and values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// An IP address is matched whole, never as a domain's suffix.
bool isIpAddress(std::string_view host) {
  return host.find(':') != std::string_view::npos ||
         (!host.empty() &&
          std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; }));
}

// RFC 6265 5.1.3.
bool domainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The dot test keeps "notexample.com" from matching "example.com": the character before the
  // suffix is host[14 - 11 - 1], a "t". The size comparison comes first so that this index cannot
  // run below zero.
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !isIpAddress(host);
}

// RFC 6265 5.1.4.
std::string defaultPath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return "/";
  // Cuts at the last slash: "/api/chat/send" gives "/api/chat", while "/login" has its only slash
  // at 0 and gives "/".
  const auto last = requestPath.rfind('/');
  if (last == 0) return "/";
  return std::string(requestPath.substr(0, last));
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath == cookiePath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  // A prefix counts only at a segment boundary: "/api" covers "/api/me" but not "/apix". The index
  // is in range because the paths differ and one starts with the other, so requestPath is longer.
  return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's
// days-from-civil).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Counts years from March, which puts the leap day at the end. For 1970-01-01, y becomes 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// m must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int daysInMonth(std::int64_t y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// The colon (0x3A) is left out on purpose of the ranges: "10:20:30" has to stay one token for
// parseTime. The hyphen is a delimiter, so "01-Jan-2030" splits into three.
bool isDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Leading digits of `token` (at least `min`, at most `max` of them) not
// followed by another digit; their value, or -1.
int leadingNumber(std::string_view token, std::size_t min, std::size_t max, std::size_t* used) {
  std::size_t n = 0;
  while (n < token.size() && isDigit(token[n]))
    ++n;
  // Too many digits is a failure, not a cut: "2030" with max 2 gives -1, so a year is not mistaken
  // for a day. The callers' max of 4 at most also keeps v far from overflow.
  if (n < min || n > max) return -1;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i)
    v = v * 10 + (token[i] - '0');
  if (used) *used = n;
  return v;
}

// hms-time: 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT, then anything but a digit.
bool parseTime(std::string_view token, int& h, int& m, int& s) {
  // The outputs are written as the parts are read, so a failed call can leave some of them
  // changed. The caller relies on them only after a call that returned true.
  int* parts[] = {&h, &m, &s};
  for (int i = 0; i < 3; ++i) {
    std::size_t used = 0;
    const int v = leadingNumber(token, 1, 2, &used);
    if (v < 0) return false;
    *parts[i] = v;
    token.remove_prefix(used);
    if (i < 2) {
      if (token.empty() || token.front() != ':') return false;
      token.remove_prefix(1);
    }
  }
  return true;
}

}  // namespace

// Each token fills the first field still open that it fits, so the order of the parts is largely
// free, and weekday and zone names fall through unused. "Tue, 01 Jan 2030 00:00:00 GMT" gives
// 1893456000. On failure out is left untouched.
bool parseCookieDate(std::string_view text, CookieJar::Time& out) {
  bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isDateDelimiter(static_cast<unsigned char>(text[at])))
      ++at;
    std::size_t end = at;
    while (end < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[end])))
      ++end;
    const std::string_view token = text.substr(at, end - at);
    at = end;
    if (token.empty()) continue;
    // The time must be tried first: leadingNumber would accept "10:20:30" as day 10. The day comes
    // before the year, so in "06 Nov 94" the 06 is the day and 94 is left for the year.
    if (!haveTime && parseTime(token, hour, minute, second)) {
      haveTime = true;
    } else if (int v; !haveDay && (v = leadingNumber(token, 1, 2, nullptr)) >= 0) {
      haveDay = true;
      day = v;
    } else if (!haveMonth && token.size() >= 3 &&
               std::find_if(kMonths.begin(), kMonths.end(), [&](std::string_view m) {
                 return iequals(token.substr(0, 3), m);
               }) != kMonths.end()) {
      haveMonth = true;
      const auto it = std::find_if(kMonths.begin(), kMonths.end(), [&](std::string_view m) {
        return iequals(token.substr(0, 3), m);
      });
      month = static_cast<int>(it - kMonths.begin()) + 1;
    } else if (int y; !haveYear && (y = leadingNumber(token, 2, 4, nullptr)) >= 0) {
      haveYear = true;
      year = y;
    }
  }
  // Two-digit years: 94 becomes 1994 and 30 becomes 2030. The first result is above 69, so the
  // second line does not touch it.
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  if (!haveTime || !haveDay || !haveMonth || !haveYear) return false;
  if (day < 1 || year < 1601 || hour > 23 || minute > 59 || second > 59) return false;
  // Safe to index by month here, because haveMonth guarantees 1 to 12. This refuses dates such as
  // 30 February.
  if (day > daysInMonth(year, month)) return false;
  out = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// Splits at the first "=", so "a=b=c" names a cookie "a" with the value "b=c". A line without "="
// before its first ";" is ignored. Nothing is stored until all attributes are read and the domain
// is accepted.
void CookieJar::receive(std::string_view line, const Target& target, Time now) {
  const auto semi = line.find(';');
  const std::string_view pair = line.substr(0, semi);
  const auto eq = pair.find('=');
  if (eq == std::string_view::npos) return;
  Cookie c;
  c.name = std::string(trim(pair.substr(0, eq)));
  c.value = std::string(trim(pair.substr(eq + 1)));
  if (c.name.empty()) return;  // "=v" or "; Path=/": no cookie at all

  bool haveMaxAge = false, haveExpires = false;
  Time maxAgeExpiry = 0, expiresAt = 0;
  std::string domain;
  std::string path;
  std::string_view rest =
      semi == std::string_view::npos ? std::string_view() : line.substr(semi + 1);
  // Attributes are taken in turn, and a later valid one overrides an earlier one of the same name.
  // An unreadable Expires is skipped, which leaves the cookie without an expiry unless another
  // attribute sets one.
  while (!rest.empty()) {
    const auto next = rest.find(';');
    const std::string_view av = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    const auto avEq = av.find('=');
    const std::string_view name = trim(av.substr(0, avEq));
    const std::string_view value =
        avEq == std::string_view::npos ? std::string_view() : trim(av.substr(avEq + 1));
    if (iequals(name, "expires")) {
      if (Time t; parseCookieDate(value, t)) {
        haveExpires = true;
        expiresAt = t;
      }
    } else if (iequals(name, "max-age")) {
      const bool negative = value.starts_with('-');
      const std::string_view digits = negative ? value.substr(1) : value;
      if (value.empty() || digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        continue;  // not a number: ignored
      }
      Time delta = 0;
      for (char d : digits) {
        // Saturates instead of overflowing: below the limit, delta * 10 + 9 still fits. Once delta
        // is kNever it stays there for the remaining digits.
        delta = delta > (kNever - 9) / 10 ? kNever : delta * 10 + (d - '0');
      }
      haveMaxAge = true;
      // Zero or a negative number means delete at once. The sum is formed only when it fits,
      // otherwise the expiry is kNever.
      maxAgeExpiry =
          negative || delta == 0 ? kLongAgo : (delta > kNever - now ? kNever : now + delta);
    } else if (iequals(name, "domain")) {
      if (value.empty()) continue;
      domain = lowered(value.starts_with('.') ? value.substr(1) : value);
    } else if (iequals(name, "path")) {
      // A path that does not start with "/" clears an earlier one, and the default path is used
      // below.
      path = value.empty() || value.front() != '/' ? std::string() : std::string(value);
    } else if (iequals(name, "secure")) {
      c.secure = true;
    }
    // HttpOnly and anything else change nothing for a program that is not a browser.
  }

  if (haveMaxAge || haveExpires) {
    c.persistent = true;
    // Max-Age wins over Expires whichever came first in the line.
    c.expiry = haveMaxAge ? maxAgeExpiry : expiresAt;
  } else {
    c.expiry = kNever;
  }
  if (!domain.empty()) {
    // A host may set cookies only for itself or a parent domain: "chat.example.org" may name
    // "example.org" but not "other.org", and the whole cookie is dropped then.
    if (!domainMatches(target.host, domain)) return;
    c.hostOnly = false;
    c.domain = domain;
  } else {
    c.domain = target.host;
  }
  c.path = path.empty() ? defaultPath(target.path) : path;
  store(std::move(c), now);
}

// Saved cookies carry only a name and a value, so they get the target's host, the path "/" and no
// expiry. If a name occurs twice, the later value replaces the earlier one.
void CookieJar::restore(const std::vector<savedCookie>& cookies, const Target& target, Time now) {
  for (const auto& saved : cookies) {
    if (saved.Name.empty()) continue;
    Cookie c;
    c.name = saved.Name;
    c.value = saved.Value;
    c.domain = target.host;
    c.path = "/";
    c.expiry = kNever;
    store(std::move(c), now);
  }
}

// Name, domain and path together identify a cookie; the same name under another path is a separate
// entry.
void CookieJar::store(Cookie c, Time now) {
  const auto old = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) {
    return o.name == c.name && o.domain == c.domain && o.path == c.path;
  });
  if (old != cookies_.end()) {
    c.created = old->created;  // a replaced cookie keeps its place
    cookies_.erase(old);
  } else {
    c.created = nextCreated_++;
  }
  // Checked after the old entry is erased: this is how an expired Set-Cookie removes a stored
  // cookie.
  if (c.expiry <= now) return;  // an expiry in the past deletes the cookie
  cookies_.push_back(std::move(c));
}

std::vector<savedCookie> CookieJar::matching(const Target& target, Time now) const {
  // Pointers into cookies_ avoid copying while sorting; they stay valid because nothing here
  // changes the vector. Expired cookies are skipped, not removed.
  std::vector<const Cookie*> sent;
  for (const Cookie& c : cookies_) {
    const bool hostOk = c.hostOnly ? target.host == c.domain : domainMatches(target.host, c.domain);
    if (hostOk && pathMatches(target.path, c.path) && (!c.secure || target.secure) &&
        c.expiry > now) {
      sent.push_back(&c);
    }
  }
  // Longer paths go first, then older cookies, so a cookie for "/api" precedes one for "/".
  // created is unique per stored cookie, which makes the order definite.
  std::sort(sent.begin(), sent.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::vector<savedCookie> out;
  out.reserve(sent.size());
  for (const Cookie* c : sent)
    out.push_back({c->name, c->value});
  return out;
}

// Gives "a=1; b=2" in the order of matching, or an empty string when nothing fits.
std::string CookieJar::header(const Target& target, Time now) const {
  std::string out;
  for (const auto& c : matching(target, now)) {
    if (!out.empty()) out += "; ";
    out += c.Name + "=" + c.Value;
  }
  return out;
}

}  // namespace nemta
