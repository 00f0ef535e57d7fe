// One decision of the proxy for the requests and the socket alike.
#include "api/proxy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace nemta {
namespace {

using Env = std::map<std::string, std::string>;

std::string decide(std::string_view url, const Env& env) {
  const auto p = proxyFor(url, [&](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
  return p ? p->url() : "direct";
}

TEST(Proxy, ChosenBySchemeLowerCaseFirst) {
  const Env both = {{"https_proxy", "http://low:3128"},
                    {"HTTPS_PROXY", "http://up:3128"},
                    {"HTTP_PROXY", "plain.example:8080"}};
  const std::pair<std::string, std::string> cases[] = {
      {"https://nemta.example/api", "http://low:3128"},
      {"wss://nemta.example/ws?t=1", "http://low:3128"},
      {"http://nemta.example/", "http://plain.example:8080"},
      {"ws://nemta.example:81/ws", "http://plain.example:8080"},
      {"ftp://nemta.example/", "direct"},
  };
  for (const auto& [url, want] : cases)
    EXPECT_EQ(decide(url, both), want) << url;
  EXPECT_EQ(decide("https://x/", {{"HTTPS_PROXY", "http://up:3128"}}), "http://up:3128");
  EXPECT_EQ(decide("https://x/", {{"https_proxy", ""}, {"HTTPS_PROXY", "up:1"}}), "http://up:1");
  EXPECT_EQ(decide("https://x/", {}), "direct");
  EXPECT_EQ(decide("https://x/", {{"http_proxy", "only.http:1"}}), "direct");
}

TEST(Proxy, AddressesCredentialsAndPorts) {
  const std::pair<std::string, std::string> cases[] = {
      {"proxy.example", "http://proxy.example:1080"},
      {"http://user:p%40ss@proxy.example:3128/", "http://user:p%40ss@proxy.example:3128"},
      {"http://[::1]:3128", "http://[::1]:3128"},
      {"HTTP://Proxy:8", "http://Proxy:8"},
      {"socks5://proxy:1080", "direct"},  // only HTTP proxies are spoken
  };
  for (const auto& [proxy, want] : cases)
    EXPECT_EQ(decide("https://x/", {{"https_proxy", proxy}}), want) << proxy;
  const auto p = proxyFor("https://x/", [](const char* n) -> const char* {
    return std::string_view(n) == "https_proxy" ? "http://a%3Ab:c%20d@h:1" : nullptr;
  });
  ASSERT_TRUE(p);
  EXPECT_EQ(p->user, "a:b");
  EXPECT_EQ(p->password, "c d");
}

TEST(Proxy, NoProxyAsCurlReadsIt) {
  struct Case {
    const char* list;
    const char* url;
    bool bypass;
  };
  const Case cases[] = {
      {"*", "https://anything.example/", true},
      {"nemta.example", "https://nemta.example/", true},
      {"nemta.example", "https://chat.nemta.example/", true},
      {".nemta.example", "https://nemta.example/", true},
      {"nemta.example", "https://notnemta.example/", false},
      {"NEMTA.example", "https://Nemta.Example/", true},
      {"a.example, nemta.example", "wss://nemta.example/ws", true},
      {"a.example nemta.example", "wss://nemta.example/ws", true},
      {"nemta.example:8443", "https://nemta.example:8443/", true},
      {"nemta.example:8443", "https://nemta.example/", false},
      {"127.0.0.1", "http://127.0.0.1:5000/", true},
      {"127.0.0.1", "http://127.0.0.10/", false},
      {"[::1]", "http://[::1]:5000/", true},
      {"*.example", "https://nemta.example/", false},  // "*" only alone
      {"", "https://nemta.example/", false},
  };
  for (const auto& c : cases) {
    const Env env = {{"https_proxy", "p:1"}, {"http_proxy", "p:1"}, {"no_proxy", c.list}};
    EXPECT_EQ(decide(c.url, env) == "direct", c.bypass) << c.list << " / " << c.url;
  }
  EXPECT_EQ(
      decide("https://nemta.example/", {{"https_proxy", "p:1"}, {"NO_PROXY", "nemta.example"}}),
      "direct");
}

}  // namespace
}  // namespace nemta
