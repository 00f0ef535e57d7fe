// The socket worker on Boost.Beast. The opening runs asynchronously so one
// deadline covers it whole; reads afterwards wait as long as frames come,
// and a quiet connection is pinged.
#include "live/socket.hpp"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>

#include "api/proxy.hpp"
#include "live/address.hpp"
#include "live/schedule.hpp"
#include "text/base64.hpp"
#include "text/url.hpp"

namespace nemta::live {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

using Plain = ws::stream<beast::tcp_stream>;
using Secure = ws::stream<beast::ssl_stream<beast::tcp_stream>>;

template <class Stream>
void wsHandshake(Stream& s, const Address& a, const std::string& ua,
                 const std::function<void(bool)>& finish) {
  s.set_option(ws::stream_base::decorator(
      [ua](ws::request_type& req) { req.set(beast::http::field::user_agent, ua); }));
  s.async_handshake(a.hostHeader(), a.target, [finish](error_code ec) { finish(!ec); });
}

void handshake(Plain& s, const Address& a, const std::string& ua,
               const std::function<void(bool)>& finish) {
  wsHandshake(s, a, ua, finish);
}

void handshake(Secure& s, const Address& a, const std::string& ua,
               const std::function<void(bool)>& finish) {
  // SNI and the host name check: without them any valid certificate for any
  // name would do.
  if (!SSL_set_tlsext_host_name(s.next_layer().native_handle(), a.host.c_str())) {
    return finish(false);
  }
  s.next_layer().set_verify_callback(asio::ssl::host_name_verification(a.host));
  s.next_layer().async_handshake(asio::ssl::stream_base::client,
                                 [&s, &a, ua, finish](error_code ec) {
                                   if (ec) return finish(false);
                                   wsHandshake(s, a, ua, finish);
                                 });
}

// The tunnel a proxy opens with CONNECT to the service's host and port.
http::request<http::empty_body> connectRequest(const Address& a, const Proxy& proxy) {
  const std::string host = text::bracketed(a.host);
  http::request<http::empty_body> req{http::verb::connect, host + ":" + a.port, 11};
  req.set(http::field::host, host + ":" + a.port);
  if (!proxy.user.empty() || !proxy.password.empty()) {
    req.set(http::field::proxy_authorization,
            "Basic " + text::base64(proxy.user + ":" + proxy.password));
  }
  return req;
}

// Opens the connection under one deadline for the whole opening: through
// the proxy's tunnel when there is one, then TLS and the handshake.
template <class Stream>
bool open(asio::io_context& io, Stream& s, const Address& a, const std::optional<Proxy>& proxy,
          const SocketHooks& hooks) {
  bool done = false;
  bool ok = false;
  asio::steady_timer deadline(io);
  tcp::resolver resolver(io);
  auto& lowest = beast::get_lowest_layer(s);
  const std::function<void(bool)> finish = [&](bool result) {
    if (done) return;
    ok = result;
    done = true;
    deadline.cancel();
  };
  deadline.expires_after(hooks.openTimeout);
  deadline.async_wait([&](error_code ec) {
    if (ec) return;  // cancelled: the opening finished first
    finish(false);
    resolver.cancel();
    lowest.close();
  });
  http::request<http::empty_body> tunnel;
  if (proxy) tunnel = connectRequest(a, *proxy);
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> answer;
  answer.skip(true);  // an answer to CONNECT has no body
  const std::string& host = proxy ? proxy->host : a.host;
  const std::string& port = proxy ? proxy->port : a.port;
  resolver.async_resolve(host, port, [&](error_code ec, tcp::resolver::results_type found) {
    if (ec || done) return finish(false);
    lowest.async_connect(found, [&](error_code ec2, const tcp::endpoint&) {
      if (ec2 || done) return finish(false);
      if (!proxy) return handshake(s, a, hooks.userAgent, finish);
      http::async_write(lowest, tunnel, [&](error_code ec3, std::size_t) {
        if (ec3 || done) return finish(false);
        http::async_read_header(lowest, buffer, answer, [&](error_code ec4, std::size_t) {
          if (ec4 || done || answer.get().result_int() / 100 != 2) return finish(false);
          handshake(s, a, hooks.userAgent, finish);
        });
      });
    });
  });
  io.run();
  io.restart();
  return ok;
}

// The connection being read, for reconnectNow and checkNow: its
// descriptor (-1 when none is; cleared before the socket closes, so it
// never names another file) and what asks it to check itself on its own
// thread.
std::mutex readingMu;
int readingFd = -1;
std::function<void()> checkReading;

// Reads messages until one fails or the connection falls quiet past its
// check; each event goes to the hooks. A frame of any kind (a message, a
// ping, a pong) counts as life.
template <class Stream>
void read(asio::io_context& io, Stream& s, const SocketHooks& hooks) {
  s.read_message_max(kMaxMessage);
  asio::steady_timer quiet(io);
  bool asked = false;  // a ping is out, its answer awaited
  bool over = false;   // the read failed: nothing more to ask
  std::function<void()> arm;
  auto end = [&s] {
    error_code ignored;
    beast::get_lowest_layer(s).socket().close(ignored);
  };
  auto ask = [&] {
    if (over) return;
    asked = true;
    s.async_ping({}, [](error_code) {});
    quiet.expires_after(hooks.answerWait);
    quiet.async_wait([&](error_code ec) {
      if (!ec) end();  // no answer: the read below fails and the cycle goes on
    });
  };
  arm = [&] {
    asked = false;
    quiet.expires_after(hooks.quietBeforeCheck);
    quiet.async_wait([&](error_code ec) {
      if (!ec) ask();
    });
  };
  s.control_callback([&](ws::frame_type, beast::string_view) { arm(); });
  {
    std::lock_guard lock(readingMu);
    readingFd = beast::get_lowest_layer(s).socket().native_handle();
    checkReading = [&io, &ask, &asked] {
      asio::post(io, [&ask, &asked] {
        if (!asked) ask();
      });
    };
  }
  beast::flat_buffer buffer;
  std::function<void()> next = [&] {
    s.async_read(buffer, [&](error_code ec, std::size_t) {
      if (ec) {
        over = true;
        quiet.cancel();
        return;
      }
      const std::string body = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      deliverMessage(body, hooks);
      arm();
      next();
    });
  };
  arm();
  next();
  io.run();
  io.restart();
  {
    std::lock_guard lock(readingMu);
    readingFd = -1;
    checkReading = nullptr;
  }
  // At once, without the closing handshake.
  end();
}

// One connection from opening to its end; false when it did not open.
bool connectOnce(const Address& a, const SocketHooks& hooks) {
  asio::io_context io;
  // The same decision as the requests' (the target is what is asked of
  // no_proxy; the token's query plays no part).
  const auto proxy = proxyFor((a.secure ? "wss://" : "ws://") + a.hostHeader() + "/",
                              [](const char* name) { return std::getenv(name); });
  auto serve = [&](auto& stream) {
    if (!open(io, stream, a, proxy, hooks)) return false;
    hooks.state(true);
    read(io, stream, hooks);
    return true;
  };
  if (!a.secure) {
    Plain stream(io);
    return serve(stream);
  }
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_verify_mode(asio::ssl::verify_peer);
  // Honours SSL_CERT_FILE and SSL_CERT_DIR, like the request layer.
  tls.set_default_verify_paths();
  Secure stream(io, tls);
  return serve(stream);
}

}  // namespace

void runSocket(const std::string& token, const std::string& url, const SocketHooks& hooks) {
  runSchedule(token, url, hooks, [&hooks](const Address& a) { return connectOnce(a, hooks); });
}

void reconnectNow() {
  // A blocked read returns at once; the descriptor stays the stream's.
  std::lock_guard lock(readingMu);
  if (readingFd >= 0) ::shutdown(readingFd, SHUT_RDWR);
}

void checkNow() {
  std::lock_guard lock(readingMu);
  if (checkReading) checkReading();
}

}  // namespace nemta::live
