// The HTTP client, the live socket and the proxy rules take an address
// apart with one parser, so they never disagree about one.
#include "live/address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "api/client.hpp"
#include "api/proxy.hpp"
#include "text/url.hpp"

namespace nemta::live {
namespace {

TEST(Address, TheTransportsAgree) {
  // Where the service's address is refused, so is the socket's and the
  // proxy's view of it; where it is taken, all see one host and port.
  const char* addresses[] = {"http://h:8080/a", "https://[::1]/",  "http://",
                             "http://::1/",     "http://h:99999/", "https://h/?q#f"};
  const Environment env = [](const char* name) -> const char* {
    return std::string_view(name) == "http_proxy" || std::string_view(name) == "https_proxy"
               ? "proxy.example:3128"
               : nullptr;
  };
  for (std::string http : addresses) {
    const auto url = text::parseUrl(http);
    const bool client = Client::create(http, {}).has_value();
    std::string ws = http;
    ws.replace(0, ws.find("://"), http.starts_with("https") ? "wss" : "ws");
    const auto socket = parseAddress(ws);
    const bool proxied = proxyFor(http, env).has_value();
    EXPECT_EQ(client, url.has_value()) << http;
    EXPECT_EQ(socket.has_value(), url.has_value()) << http;
    EXPECT_EQ(proxied, url.has_value()) << http;
    if (url && socket) {
      EXPECT_EQ(socket->host, url->host) << http;
      EXPECT_EQ(socket->port, url->portOrDefault()) << http;
    }
  }
}

}  // namespace
}  // namespace nemta::live
