// The test WebSocket server on Beast's synchronous API.
#include "ws_server.hpp"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <mutex>
#include <thread>

namespace nemta::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;

template <class Stream>
class Conn : public WsConn {
 public:
  explicit Conn(Stream& s) : s_(s) {}
  void text(const std::string& t) override {
    s_.text(true);
    beast::error_code ec;
    s_.write(asio::buffer(t), ec);
  }
  void binary(const std::string& b) override {
    s_.binary(true);
    beast::error_code ec;
    s_.write(asio::buffer(b), ec);
  }
  void waitForClient() override {
    beast::flat_buffer buf;
    beast::error_code ec;
    while (!ec)
      s_.read(buf, ec);
  }

 private:
  Stream& s_;
};

}  // namespace

struct WsServer::Impl {
  Script script;
  Options options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::thread thread;
  std::atomic<bool> stopping{false};
  mutable std::mutex mu;
  std::vector<Handshake> shakes;
  int count = 0;
  int currentFd = -1;  // shut down to free a script that waits

  template <class Stream>
  void serve(Stream& s, int index) {
    beast::flat_buffer buf;
    beast::http::request<beast::http::string_body> req;
    beast::error_code ec;
    beast::http::read(s.next_layer(), buf, req, ec);
    if (ec) return;
    {
      std::lock_guard lock(mu);
      shakes.push_back({std::string(req.target()), std::string(req[beast::http::field::user_agent]),
                        std::string(req[beast::http::field::cookie]),
                        std::string(req[beast::http::field::host])});
    }
    s.accept(req, ec);
    if (ec) return;
    Conn<Stream> conn(s);
    script(conn, index);
  }

  void run() {
    for (int index = 0; !stopping; ++index) {
      tcp::socket sock(io);
      beast::error_code ec;
      acceptor.accept(sock, ec);
      if (ec || stopping) return;
      {
        std::lock_guard lock(mu);
        ++count;
        currentFd = sock.native_handle();
      }
      if (options.hang) {
        // Hold the connection without a word until the server stops.
        char byte;
        while (!ec && !stopping)
          sock.read_some(asio::buffer(&byte, 1), ec);
      } else if (options.tls) {
        ws::stream<beast::ssl_stream<tcp::socket>> s(std::move(sock), tls);
        s.next_layer().handshake(asio::ssl::stream_base::server, ec);
        if (!ec) serve(s, index);
      } else {
        ws::stream<tcp::socket> s(std::move(sock));
        serve(s, index);
      }
      std::lock_guard lock(mu);
      currentFd = -1;
    }
  }
};

WsServer::WsServer(Script script, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->script = std::move(script);
  impl_->options = options;
  if (options.tls) {
    impl_->tls.use_certificate_chain_file(options.certFile);
    impl_->tls.use_private_key_file(options.keyFile, asio::ssl::context::pem);
  }
  tcp::endpoint ep(asio::ip::make_address(options.ipv6 ? "::1" : "127.0.0.1"), 0);
  beast::error_code ec;
  impl_->acceptor.open(ep.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(ep, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    impl_->acceptor.close(ec);
    return;
  }
  impl_->thread = std::thread([this] { impl_->run(); });
}

WsServer::~WsServer() {
  if (!listening()) return;
  impl_->stopping = true;
  beast::error_code ec;
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->currentFd >= 0) ::shutdown(impl_->currentFd, SHUT_RDWR);
  }
  // Wake the acceptor with a connection of our own.
  tcp::socket poke(impl_->io);
  poke.connect(impl_->acceptor.local_endpoint(), ec);
  impl_->thread.join();
}

bool WsServer::listening() const {
  return impl_->acceptor.is_open();
}

int WsServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string WsServer::url(const std::string& path) const {
  return std::string(impl_->options.tls ? "wss" : "ws") + "://" +
         (impl_->options.ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port()) + path;
}

std::vector<Handshake> WsServer::handshakes() const {
  std::lock_guard lock(impl_->mu);
  return impl_->shakes;
}

int WsServer::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->count;
}

}  // namespace nemta::testing
