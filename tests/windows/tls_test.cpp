// TLS on Windows stays verified against the system's store, for requests
// and the live socket alike: the throwaway certificate of the server beside
// this program (tests/windows/tls_server.py) is refused until it is among
// the trusted roots, and even then only for its own name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "live/socket.hpp"

namespace nemta {
namespace {

using namespace std::chrono_literals;

std::string port() {
  const char* p = std::getenv("NEMTA_TLS_PORT");
  return p == nullptr ? "" : p;
}

// What the socket posts: "online", "offline" or "event:<cid>".
std::vector<std::string> socketPosts(const std::string& host) {
  std::mutex mu;
  std::vector<std::string> posts;
  live::SocketHooks hooks;
  hooks.state = [&](bool on) {
    std::lock_guard lock(mu);
    posts.push_back(on ? "online" : "offline");
  };
  hooks.event = [&](const LiveEvent& e) {
    std::lock_guard lock(mu);
    posts.push_back("event:" + e.CID);
  };
  hooks.sleep = [](std::chrono::seconds) {};
  hooks.me = []() -> Result<Me> { return Me{}; };  // no second round
  hooks.userAgent = "NemtaCLI/0.1.1 (Windows; amd64)";
  hooks.openTimeout = 10s;
  live::runSocket("t", "wss://" + host + ":" + port() + "/ws", hooks);
  return posts;
}

Result<Me> me(const std::string& host) {
  auto client = Client::create("https://" + host + ":" + port(), {});
  if (!client) return std::unexpected(client.error());
  return (*client)->me();
}

class WindowsTls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (port().empty()) GTEST_SKIP() << "runs beside tests/windows/tls_server.py";
  }
};

TEST_F(WindowsTls, UntrustedCertificateMeansNoConnection) {
  const auto r = me("localhost");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "нет связи с localhost:" + port());
  EXPECT_EQ(socketPosts("localhost"), (std::vector<std::string>{"offline", "offline"}));
}

TEST_F(WindowsTls, TrustedRootConnectsForItsOwnNameOnly) {
  if (std::getenv("NEMTA_TLS_TRUSTED") == nullptr) GTEST_SKIP() << "the certificate is not trusted";
  const auto r = me("localhost");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->User.ID, "u1");
  EXPECT_EQ(socketPosts("localhost"),
            (std::vector<std::string>{"online", "event:c", "offline", "offline"}));
  // The certificate names localhost, not 127.0.0.1.
  EXPECT_FALSE(me("127.0.0.1"));
  EXPECT_EQ(socketPosts("127.0.0.1"), (std::vector<std::string>{"offline", "offline"}));
}

}  // namespace
}  // namespace nemta
