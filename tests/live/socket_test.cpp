// The socket worker against a local WebSocket server, with the pause
// injected so no test waits for the real schedule.
#include "live/socket.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/connect_proxy.hpp"
#include "support/env.hpp"
#include "text/base64.hpp"
#include "ws_server.hpp"

namespace nemta::live {
namespace {

using nemta::testing::ConnectProxy;
using nemta::testing::WsConn;
using nemta::testing::WsServer;
using namespace std::chrono_literals;

// Records what the worker posts and scripts what me() answers.
struct Recorder {
  // Guards posts, which a test may read while the worker still runs. The other fields have no
  // lock; tests read them only once runSocket has returned.
  std::mutex mu;
  std::vector<std::string> posts;  // "online", "offline" or "event:<type>:<cid>"
  std::vector<int> sleeps;
  std::deque<Result<Me>> answers;  // one per me(); an empty address when they run out
  int meCalls = 0;

  SocketHooks hooks() {
    SocketHooks h;
    h.state = [this](bool on) {
      std::lock_guard lock(mu);
      posts.push_back(on ? "online" : "offline");
    };
    h.event = [this](const LiveEvent& e) {
      std::lock_guard lock(mu);
      posts.push_back("event:" + e.Type + ":" + e.CID);
    };
    // Notes the pause and returns at once, so the schedule is checked by its numbers and costs no
    // time.
    h.sleep = [this](std::chrono::seconds d) { sleeps.push_back(static_cast<int>(d.count())); };
    h.me = [this]() -> Result<Me> {
      ++meCalls;
      // An empty Me has no token and no address, which makes runSocket post "offline" and return.
      // The runs below that dial end this way, so their expected posts close with one "offline"
      // more than the connections account for.
      if (answers.empty()) return Me{};
      auto next = answers.front();
      answers.pop_front();
      return next;
    };
    h.userAgent = "NemtaCLI/0.1.1 (Linux; amd64)";
    h.openTimeout = 2s;
    return h;
  }
  static Me me(const std::string& token, const std::string& url) {
    Me m;
    m.User.ID = "u_me";
    m.WSToken = token;
    m.WSURL = url;
    return m;
  }
};

using V = std::vector<std::string>;

TEST(Socket, EmptyTokenOrAddressDialsNothing) {
  WsServer server([](WsConn&, int) {}, {});
  // Each pair leaves out one half: first the token, with an address that would answer, then the
  // address.
  for (auto [token, url] : {std::pair<std::string, std::string>{"", server.url()}, {"t", ""}}) {
    Recorder r;
    runSocket(token, url, r.hooks());
    EXPECT_EQ(r.posts, V{"offline"});
    EXPECT_TRUE(r.sleeps.empty());
    EXPECT_EQ(r.meCalls, 0);
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(Socket, RefusedOpeningsBackOffToThirtyTwoSeconds) {
  std::string url;
  {
    // Takes a free port and gives it up at the end of this block, so the address is well formed
    // but nobody listens there.
    WsServer gone([](WsConn&, int) {}, {});
    url = gone.url();
  }
  Recorder r;
  for (int i = 0; i < 6; ++i)
    r.answers.push_back(Recorder::me("t", url));
  r.answers.push_back(std::unexpected(errNeedLogin()));  // a failed me keeps the old ones
  runSocket("t", url, r.hooks());
  // Six good answers and the failed one each lead to another try, so with the first there are
  // eight openings, each with a pause after it: doubling from 1 to 32, then held. The eighth me()
  // finds the queue empty and ends the run; its "offline" is the ninth.
  EXPECT_EQ(r.sleeps, (std::vector<int>{1, 2, 4, 8, 16, 32, 32, 32}));
  EXPECT_EQ(r.meCalls, 8);
  EXPECT_EQ(r.posts, V(9, "offline"));
}

TEST(Socket, ClosedConnectionStartsTheScheduleAgain) {
  WsServer server([](WsConn& c, int) { c.text(R"({"type":"message","cid":"c1"})"); }, {});
  Recorder r;
  r.answers.push_back(Recorder::me("t2", server.url()));
  runSocket("t1", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"online", "event:message:c1", "offline", "online", "event:message:c1",
                        "offline", "offline"}));
  // The second pause is 1 and not 2, because an opening that succeeded puts the schedule back to
  // its start.
  EXPECT_EQ(r.sleeps, (std::vector<int>{1, 1}));
  const auto shakes = server.handshakes();
  ASSERT_EQ(shakes.size(), 2u);
  EXPECT_EQ(shakes[0].target, "/ws?t=t1");
  EXPECT_EQ(shakes[1].target, "/ws?t=t2");  // the refreshed token
  EXPECT_EQ(shakes[0].userAgent, "NemtaCLI/0.1.1 (Linux; amd64)");
  EXPECT_EQ(shakes[0].cookie, "");
  EXPECT_EQ(shakes[0].host, "127.0.0.1:" + std::to_string(server.port()));
}

// The first connection sends one event, then stays open and silent until
// `done` (reads nothing, so answers no ping), 5 s at most, as a connection
// to a service that stopped would; later ones close after their event.
WsServer::Script quietFirst(const std::atomic<bool>& done) {
  return [&done](WsConn& c, int index) {
    c.text(R"({"type":"message","cid":"c1"})");
    for (int i = 0; index == 0 && !done && i < 500; ++i)
      std::this_thread::sleep_for(10ms);
  };
}

TEST(Socket, ReconnectNowEndsAQuietConnectionAndOpensAnother) {
  std::atomic<bool> kicked{false};
  WsServer server(quietFirst(kicked), {});
  Recorder r;
  r.answers.push_back(Recorder::me("t2", server.url()));
  std::thread worker([&] { runSocket("t1", server.url(), r.hooks()); });
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(r.mu);
      if (r.posts.size() >= 2) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  reconnectNow();
  kicked = true;
  worker.join();
  EXPECT_EQ(r.posts, (V{"online", "event:message:c1", "offline", "online", "event:message:c1",
                        "offline", "offline"}));
  EXPECT_EQ(server.connections(), 2);
  reconnectNow();  // none open: nothing happens
}

// Waits until the worker has posted `n` things; false after 5 s.
bool waitPosts(Recorder& r, std::size_t n) {
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(r.mu);
      if (r.posts.size() >= n) return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A service that stopped (SIGSTOP: its kernel keeps the TCP connection)
// sends nothing and answers no ping: the quiet connection is asked, then
// ended, and the cycle dials again.
TEST(Socket, AQuietConnectionThatAnswersNoPingIsEnded) {
  std::atomic<bool> done{false};
  WsServer server(quietFirst(done), {});
  Recorder r;
  r.answers.push_back(Recorder::me("t2", server.url()));
  SocketHooks hooks = r.hooks();
  hooks.quietBeforeCheck = 200ms;
  hooks.answerWait = 200ms;
  hooks.reachable = [] { return false; };  // where no ping can be sent
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] { runSocket("t1", server.url(), hooks); });
  ASSERT_TRUE(waitPosts(r, 3));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // not the 5 s the server holds on
  done = true;
  worker.join();
  EXPECT_EQ(r.posts, (V{"online", "event:message:c1", "offline", "online", "event:message:c1",
                        "offline", "offline"}));
}

TEST(Socket, AnsweredPingsKeepAQuietConnection) {
  WsServer server(
      [&](WsConn& c, int) {
        c.text(R"({"type":"message","cid":"c1"})");
        c.waitAnsweringPings();
      },
      {});
  Recorder r;
  SocketHooks hooks = r.hooks();
  hooks.quietBeforeCheck = 100ms;
  hooks.answerWait = 100ms;
  std::atomic<bool> there{true};
  hooks.reachable = [&] { return there.load(); };
  std::thread worker([&] { runSocket("t1", server.url(), hooks); });
  ASSERT_TRUE(waitPosts(r, 2));
  std::this_thread::sleep_for(1s);  // some ten checks, each answered
  {
    std::lock_guard lock(r.mu);
    EXPECT_EQ(r.posts, (V{"online", "event:message:c1"}));
  }
  // Ended by a reconnection where there is one, else by a check that
  // finds nobody.
  there = false;
  reconnectNow();
  checkNow();
  worker.join();
}

// A request found no connection: the check goes at once, not after the
// quiet time.
TEST(Socket, CheckNowAsksAtOnce) {
  std::atomic<bool> done{false};
  WsServer server(quietFirst(done), {});
  Recorder r;
  SocketHooks hooks = r.hooks();
  hooks.quietBeforeCheck = 60s;
  hooks.answerWait = 200ms;
  hooks.reachable = [] { return false; };
  std::thread worker([&] { runSocket("t1", server.url(), hooks); });
  ASSERT_TRUE(waitPosts(r, 2));
  checkNow();
  EXPECT_TRUE(waitPosts(r, 3));
  done = true;
  worker.join();
  EXPECT_EQ(r.posts.at(2), "offline");
  checkNow();  // none open: nothing happens
}

// The pause between tries ends at once when woken (r while the socket is
// down); a wake with no pause under way ends the next one.
TEST(Socket, APauseEndsWhenWoken) {
  Pause pause;
  const auto start = std::chrono::steady_clock::now();
  std::thread sleeper([&] { pause.sleep(30s); });
  std::this_thread::sleep_for(50ms);
  pause.wake();
  sleeper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  pause.wake();
  const auto again = std::chrono::steady_clock::now();
  pause.sleep(30s);
  EXPECT_LT(std::chrono::steady_clock::now() - again, 10s);
}

TEST(Socket, IPv6LiteralConnectsWithABracketedHost) {
  WsServer::Options v6;
  v6.ipv6 = true;
  WsServer server([](WsConn& c, int) { c.text(R"({"type":"message","cid":"c1"})"); }, v6);
  if (!server.listening()) GTEST_SKIP() << "no IPv6 loopback here";
  Recorder r;
  runSocket("t", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"online", "event:message:c1", "offline", "offline"}));
  ASSERT_EQ(server.handshakes().size(), 1u);
  // The brackets must stay in the Host header, since without them the port could not be told from
  // the address.
  EXPECT_EQ(server.handshakes()[0].host, "[::1]:" + std::to_string(server.port()));
}

TEST(Socket, MessagesOfEveryKind) {
  WsServer server(
      [](WsConn& c, int) {
        c.binary(R"({"type":"typing","cid":"c1","uid":"u2","name":"Аня"})");
        c.text("не JSON");
        c.text(R"({"type":"","cid":"c2"})");
        c.text(R"({"cid":"c3"})");
        c.text(R"({"type":"call","cid":5})");  // a wrong type: not decoded
        // Keys match in either case, and a space after the object does no harm: this is posted as
        // call:c4.
        c.text(R"({"Type":"call","CID":"c4"} )");
        std::string big = R"({"type":"message","cid":"big","pad":")";
        // The 2 is for the closing quote and brace, so prefix, padding and ending add up to
        // exactly kMaxMessage.
        big += std::string(kMaxMessage - big.size() - 2, 'x') + "\"}";
        c.text(big);  // exactly the cap: read
      },
      {});
  Recorder r;
  runSocket("t", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"online", "event:typing:c1", "event:call:c4", "event:message:big",
                        "offline", "offline"}));
}

TEST(Socket, MessageOverTheCapEndsTheConnection) {
  WsServer server(
      [](WsConn& c, int) {
        std::string big = R"({"type":"message","cid":"big","pad":")";
        big += std::string(kMaxMessage + 1 - big.size() - 2, 'x') + "\"}";
        c.text(big);
        c.text(R"({"type":"message","cid":"after"})");
        // Keeps the server's side open, so that the end of the connection is the client's doing.
        // The "after" message must not be posted either.
        c.waitForClient();
      },
      {});
  Recorder r;
  runSocket("t", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"online", "offline", "offline"}));
}

TEST(Socket, TokenIsSentAsItIs) {
  WsServer server([](WsConn&, int) {}, {});
  Recorder r;
  runSocket("a&b#c%d+/=", server.url("/live"), r.hooks());
  ASSERT_EQ(server.handshakes().size(), 1u);
  // The token follows ?t= byte for byte: & and # are not escaped, and the % is left alone.
  EXPECT_EQ(server.handshakes()[0].target, "/live?t=a&b#c%d+/=");
}

TEST(Socket, OpeningThatHangsIsAbandoned) {
  WsServer::Options hang;
  hang.hang = true;
  WsServer server([](WsConn&, int) {}, hang);
  Recorder r;
  auto hooks = r.hooks();
  hooks.openTimeout = 300ms;  // a test-only limit in place of 15 seconds
  const auto start = std::chrono::steady_clock::now();
  runSocket("t", server.url(), hooks);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(r.posts, (V{"offline", "offline"}));
  EXPECT_EQ(r.sleeps, std::vector<int>{1});
}

#ifndef _WIN32
// (WinHTTP speaks to a proxy its own way: plain ws as an absolute-form
// request, credentials only after a 407 challenge; its requests are tested
// through a proxy in the client tests.)
// The socket takes the same proxy as the requests: a CONNECT tunnel, with
// the credentials of the proxy's address; none for the hosts no_proxy
// names; a proxy that refuses or closes is a failed opening.
class ProxiedSocket : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT stops the test body, so the proxy settings do not leak into
  // later tests of the same process.
  void TearDown() override {
    nemta::testing::unsetEnv("http_proxy");
    nemta::testing::unsetEnv("no_proxy");
  }
};

TEST_F(ProxiedSocket, GoesThroughTheProxysTunnel) {
  WsServer server([](WsConn& c, int) { c.text(R"({"type":"message","cid":"c1"})"); }, {});
  ConnectProxy proxy;
  // The escapes keep the parts apart: u%3Ax is the user u:x and p%40ss the password p@ss. Both are
  // decoded before they are joined and put in base64, as the check below expects.
  nemta::testing::setEnv("http_proxy", "http://u%3Ax:p%40ss@" + proxy.address());
  Recorder r;
  runSocket("t", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"online", "event:message:c1", "offline", "offline"}));
  const auto heads = proxy.heads();
  ASSERT_EQ(heads.size(), 1u);
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  // The proxy is told the host and port alone; the path and the token reach the server through the
  // tunnel.
  EXPECT_TRUE(heads[0].starts_with("CONNECT " + target + " HTTP/1.1\r\n")) << heads[0];
  EXPECT_NE(heads[0].find("Proxy-Authorization: Basic " + text::base64("u:x:p@ss")),
            std::string::npos);
  ASSERT_EQ(server.handshakes().size(), 1u);
  EXPECT_EQ(server.handshakes()[0].target, "/ws?t=t");
}

TEST_F(ProxiedSocket, NoProxyGoesStraight) {
  WsServer server([](WsConn& c, int) { c.text(R"({"type":"message","cid":"c1"})"); }, {});
  ConnectProxy proxy;
  nemta::testing::setEnv("http_proxy", proxy.address());
  nemta::testing::setEnv("no_proxy", "localhost,127.0.0.1");
  Recorder r;
  runSocket("t", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"online", "event:message:c1", "offline", "offline"}));
  EXPECT_TRUE(proxy.heads().empty());
}

TEST_F(ProxiedSocket, ARefusingOrClosingProxyIsAFailedOpening) {
  WsServer server([](WsConn&, int) {}, {});
  for (auto mode : {ConnectProxy::Mode::kRefuse, ConnectProxy::Mode::kClose}) {
    ConnectProxy proxy(mode);
    nemta::testing::setEnv("http_proxy", proxy.address());
    Recorder r;
    runSocket("t", server.url(), r.hooks());
    EXPECT_EQ(r.posts, (V{"offline", "offline"}));
    EXPECT_EQ(r.sleeps, std::vector<int>{1});  // the schedule goes on
    EXPECT_EQ(proxy.heads().size(), 1u);
  }
  // The server is up, so a client that fell back to a direct connection would be counted here.
  EXPECT_EQ(server.connections(), 0);
}

#endif

#ifndef _WIN32
class SecureSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nemta-wss-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in tmpl itself, so dir_ is copied only
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    cert_ = dir_ + "/cert.pem";
    key_ = dir_ + "/key.pem";
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key_ + " -out " + cert_ + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override {
    unsetenv("SSL_CERT_FILE");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_, cert_, key_;
};

TEST_F(SecureSocket, UntrustedCertificateNeverConnects) {
  WsServer server([](WsConn& c, int) { c.text(R"({"type":"message","cid":"c"})"); },
                  {.tls = true, .certFile = cert_, .keyFile = key_, .hang = false});
  // Clears a value the environment may have brought along, which could name other roots to trust.
  unsetenv("SSL_CERT_FILE");
  Recorder r;
  runSocket("t", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"offline", "offline"}));
}

TEST_F(SecureSocket, TrustedCertificateConnects) {
  WsServer server([](WsConn& c, int) { c.text(R"({"type":"message","cid":"c"})"); },
                  {.tls = true, .certFile = cert_, .keyFile = key_, .hang = false});
  // A self-signed certificate is its own root, so naming it here is enough. It must be set before
  // runSocket dials.
  setenv("SSL_CERT_FILE", cert_.c_str(), 1);
  Recorder r;
  runSocket("t", server.url(), r.hooks());
  EXPECT_EQ(r.posts, (V{"online", "event:message:c", "offline", "offline"}));
  // The same certificate does not cover another name.
  Recorder other;
  runSocket("t", "wss://localhost:" + std::to_string(server.port()) + "/ws", other.hooks());
  EXPECT_EQ(other.posts, (V{"offline", "offline"}));
}

#endif

}  // namespace
}  // namespace nemta::live
