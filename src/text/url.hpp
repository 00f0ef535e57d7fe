// Web and socket addresses, taken apart one way for every transport: the
// HTTP client over curl or WinHTTP, the live socket and the proxy rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nemta::text {

struct Url {
  std::string scheme;    // in lower case
  std::string userInfo;  // what stands before "@", as written
  std::string host;      // an IPv6 literal without its brackets
  std::string port;      // as written; empty when none is
  // Everything after the host and port as written, at least "/": a token
  // in the query is sent as it is, "#" and all.
  std::string target;

  // https and wss.
  bool secure() const;
  // The port, else the scheme's own (443 for https and wss, else 80).
  std::string portOrDefault() const;
  // The path alone, without the query or a fragment.
  std::string_view path() const;
  // The host, an IPv6 literal in brackets so its colons do not read as a
  // port, and ":port" when `withPort`.
  std::string authority(bool withPort) const;
};

// scheme://[userinfo@]host[:port][/path][?query][#fragment]. Nothing when
// the scheme is missing or malformed, the host is empty or holds a blank,
// a control character or one of "<>\"\\^`{|}", an IPv6 literal is not in
// brackets, or the port is not a number up to 65535.
std::optional<Url> parseUrl(std::string_view text);

// The host as an address writes it: an IPv6 literal in brackets, so that
// its colons do not read as a port.
std::string bracketed(std::string_view host);

struct HostPort {
  std::string host;  // an IPv6 literal without its brackets
  std::string port;  // empty when none is written
};

// "host", "host:port", "[v6]", "[v6]:port", or a bare IPv6 literal (more
// than one colon: no port).
HostPort splitHostPort(std::string_view authority);

}  // namespace nemta::text
