#include "live/address.hpp"

#include <string_view>

namespace nemta::live {

std::string Address::hostHeader() const {
  const std::string name = host.find(':') == std::string::npos ? host : "[" + host + "]";
  return port == (secure ? "443" : "80") ? name : name + ":" + port;
}

std::optional<Address> parseAddress(const std::string& url) {
  Address a;
  std::string_view rest(url);
  if (rest.starts_with("wss://")) {
    a.secure = true;
    rest.remove_prefix(6);
  } else if (rest.starts_with("ws://")) {
    rest.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  const auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  a.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (a.target.front() == '?') a.target.insert(0, "/");
  if (authority.starts_with('[')) {  // [v6]:port
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    a.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (authority.starts_with(':')) a.port = std::string(authority.substr(1));
  } else {
    const auto colon = authority.rfind(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) a.port = std::string(authority.substr(colon + 1));
  }
  if (a.host.empty()) return std::nullopt;
  if (a.port.empty()) a.port = a.secure ? "443" : "80";
  return a;
}

}  // namespace nemta::live
