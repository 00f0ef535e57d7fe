// Which proxy a connection goes through, decided one way for the requests
// and the live socket so they never disagree: https_proxy/HTTPS_PROXY for
// https and wss, http_proxy/HTTP_PROXY for http and ws (lower case first),
// none for the hosts no_proxy/NO_PROXY names.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "platform/winhttp.hpp"
#endif

namespace nemta {

struct Proxy {
  std::string host;  // an IPv6 literal without brackets
  std::string port;  // 1080 when the proxy's address names none
  std::string user;  // percent-decoded, "" when none
  std::string password;
  // The proxy as an address again, "http://[user:password@]host:port".
  std::string url() const;
};

using Environment = std::function<const char*(const char*)>;

// The proxy for `url` (http, https, ws or wss), or none for a direct
// connection. no_proxy: entries split by commas or blanks; "*" alone is
// every host; an entry matches its host and the hosts below it (a leading
// dot changes nothing); "host:port" matches that port only.
std::optional<Proxy> proxyFor(std::string_view url, const Environment& env);

// Whether the environment names a proxy for the URL's scheme at all (then
// it takes precedence over a system's own settings, even where no_proxy
// sends this URL straight).
bool proxyConfigured(std::string_view url, const Environment& env);

#ifdef _WIN32
// WinHTTP's proxy for `url`: the environment's decision when it names a
// proxy for the scheme, else the system's settings.
platform::ProxyChoice winHttpProxyFor(std::string_view url);
#endif

// Whether no_proxy's `list` names `host` (on `port`).
bool bypassesProxy(std::string_view list, std::string_view host, std::string_view port);

}  // namespace nemta
