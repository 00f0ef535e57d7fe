/*
 * Turns a ws or wss URL into the parts a connection needs, and rebuilds the Host value from them.
 */
#include "live/address.hpp"

#include <string_view>

#include "text/url.hpp"

namespace nemta::live {

std::string Address::hostHeader() const {
  const std::string name = text::bracketed(host);
  // Compared as text with the scheme's own port, so ws on 443 still gives "name:443".
  return port == (secure ? "443" : "80") ? name : name + ":" + port;
}

std::optional<Address> parseAddress(const std::string& url) {
  auto u = text::parseUrl(url);
  if (!u || (u->scheme != "ws" && u->scheme != "wss")) return std::nullopt;
  Address a;
  a.secure = u->secure();
  a.port = u->portOrDefault();
  a.host = std::move(u->host);
  a.target = std::move(u->target);
  return a;
}

}  // namespace nemta::live
