/*
 * Takes addresses apart into scheme, user info, host, port and target, and writes host and port
 * back together. parseUrl cuts the text at "://" and at the first of "/?#", strips the user info
 * and leaves the rest to splitHostPort. That split checks nothing itself, so parseUrl runs
 * validHost and validPort on its result before it fills in the Url. Other callers of splitHostPort
 * get the parts as they stand.
 */
#include "text/url.hpp"

namespace nemta::text {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool validScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s.front())) return false;
  for (char c : s) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Bytes from 0x80 up pass, so a host in UTF-8 is accepted. A colon passes too, because an IPv6
// literal arrives here without its brackets; parseUrl decides whether a colon was allowed.
bool validHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || std::string_view("<>\"\\^`{|}[]/?#@").contains(c)) return false;
  }
  return true;
}

bool validPort(std::string_view port) {
  // The length check bounds the value at 99999, so the sum below cannot overflow. An empty port is
  // valid and leaves the choice to portOrDefault.
  if (port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (!isDigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

}  // namespace

bool Url::secure() const {
  return scheme == "https" || scheme == "wss";
}

std::string Url::portOrDefault() const {
  if (!port.empty()) return port;
  return secure() ? "443" : "80";
}

std::string_view Url::path() const {
  const std::string_view t(target);
  // With neither mark present the npos length takes the whole target. The view points into
  // `target` and lasts only as long as that string is unchanged.
  return t.substr(0, t.find_first_of("?#"));
}

std::string bracketed(std::string_view host) {
  return host.find(':') == std::string_view::npos ? std::string(host)
                                                  : "[" + std::string(host) + "]";
}

std::string Url::authority(bool withPort) const {
  std::string out = bracketed(host);
  if (withPort) out += ":" + portOrDefault();
  return out;
}

HostPort splitHostPort(std::string_view authority) {
  HostPort hp;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    // The text starts after the bracket, so its length is close - 1: in "[::1]:80" close is 4, the
    // host is the 3 bytes "::1" and the port starts at 6. An unclosed bracket takes everything to
    // the end.
    hp.host = std::string(authority.substr(1, close == std::string_view::npos ? close : close - 1));
    if (close != std::string_view::npos && close + 1 < authority.size() &&
        authority[close + 1] == ':') {
      hp.port = std::string(authority.substr(close + 2));
    }
    return hp;
  }
  const auto colon = authority.rfind(':');
  // First and last colon being the same means there is exactly one. "::1" has more, so it is all
  // host.
  if (colon != std::string_view::npos && authority.find(':') == colon) {
    hp.host = std::string(authority.substr(0, colon));
    hp.port = std::string(authority.substr(colon + 1));
  } else {
    hp.host = std::string(authority);
  }
  return hp;
}

std::optional<Url> parseUrl(std::string_view text) {
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos || !validScheme(text.substr(0, schemeEnd))) {
    return std::nullopt;
  }
  Url u;
  // Lower case here is what lets secure() compare the scheme exactly.
  for (char c : text.substr(0, schemeEnd))
    u.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::string_view rest = text.substr(schemeEnd + 3);
  const auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  if (authorityEnd != std::string_view::npos) {
    u.target = std::string(rest.substr(authorityEnd));
    if (u.target.front() != '/') u.target.insert(0, "/");
  } else {
    u.target = "/";
  }
  // The last "@" counts, so one inside the user info stays there. The authority is already cut
  // off, so an "@" in the path or query does not matter.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    u.userInfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  // An IPv6 literal's brackets must close, and only a port may follow.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos ||
        (close + 1 < authority.size() && authority[close + 1] != ':')) {
      return std::nullopt;
    }
  }
  HostPort hp = splitHostPort(authority);
  // Outside brackets a colon only ever starts the port.
  const bool bracketed = authority.starts_with('[');
  // A bare "::1" comes back from splitHostPort as a host with colons and is refused here, as is
  // "a:80:90".
  if (!validHost(hp.host) || !validPort(hp.port) ||
      (!bracketed && hp.host.find(':') != std::string::npos)) {
    return std::nullopt;
  }
  u.host = std::move(hp.host);
  u.port = std::move(hp.port);
  return u;
}

}  // namespace nemta::text
