// The test WebSocket server on plain sockets, so it runs wherever the
// client does; TLS comes from OpenSSL where the system has it.
#include "ws_server.hpp"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/socket.hpp"
#include "text/base64.hpp"

#ifndef _WIN32
#include <openssl/ssl.h>
#endif

namespace nemta::testing {
namespace {

// Accepts loopback connections on one background thread, answers each WebSocket upgrade and hands
// the open connection to the test's script, which runs on that same thread. Connections are
// therefore served one at a time: the next one waits in the listen backlog until the current
// script returns. A socket goes from accept into a stream that hides TLS, then through the
// upgrade, then into the object the script sends frames with. The stopping flag ends the accept
// loop and the waits in reads, and a mutex guards the connection count and the recorded
// handshakes, which the test reads from its own thread.
std::string sha1(std::string_view data) {
  auto rol = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string m(data);
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  // Padding brings the message to 56 bytes past a multiple of 64, so the 8 length bytes fill the
  // last block. For 60 bytes: 0x80 makes 61, zeros run to 120, the length makes 128, two blocks.
  // The bit count is taken beforehand, as it must cover the data alone.
  m += '\x80';
  while (m.size() % 64 != 56)
    m += '\0';
  for (int i = 7; i >= 0; --i)
    m += static_cast<char>(bits >> (i * 8));
  for (std::size_t block = 0; block < m.size(); block += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      // Words are big-endian whatever the host's byte order; the cast to unsigned char keeps bytes
      // above 0x7F from sign-extending over the rest.
      for (int j = 0; j < 4; ++j)
        w[i] = (w[i] << 8) | static_cast<unsigned char>(m[block + i * 4 + j]);
    }
    for (int i = 16; i < 80; ++i)
      w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d), k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d, k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d, k = 0xCA62C1D6;
      }
      const std::uint32_t t = rol(a, 5) + f + e + k + w[i];
      // The shift runs from e back to a, so each variable is copied before it is overwritten; t is
      // computed first because it needs all five old values.
      e = d, d = c, c = rol(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  // The result is the 20 raw digest bytes, not hex text, which is what the accept header encodes
  // in base64.
  std::string out;
  for (std::uint32_t v : h)
    for (int i = 3; i >= 0; --i)
      out += static_cast<char>(v >> (i * 8));
  return out;
}

// One accepted connection, plain or under TLS, whose reads give up when
// the server stops.
class Stream {
 public:
  // The socket is borrowed: run() closes it, while the stream frees only its TLS state. The flag
  // is held by reference, so a stop set later is seen by a read already waiting.
  Stream(Socket fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
#ifndef _WIN32
    if (ssl_ != nullptr) SSL_free(ssl_);
#endif
  }

#ifndef _WIN32
  bool startTls(SSL_CTX* ctx) {
    // ssl_ is set before the handshake is tried, so the destructor frees it after a failed one
    // too.
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, static_cast<int>(fd_));
    return SSL_accept(ssl_) == 1;
  }
#endif

  // Some bytes, or 0 when the peer or the server stopped.
  std::size_t read(char* buf, std::size_t size) {
#ifndef _WIN32
    // Bytes that TLS has already decrypted no longer show on the socket, so waiting for it to
    // become readable could stall with data at hand.
    if (ssl_ != nullptr && SSL_pending(ssl_) > 0) {
      return static_cast<std::size_t>(std::max(0, SSL_read(ssl_, buf, static_cast<int>(size))));
    }
#endif
    // Waiting in 20 ms slices lets a silent peer be dropped soon after the server is told to stop.
    while (!readableWithin(fd_, 20)) {
      if (stopping_) return 0;
    }
#ifndef _WIN32
    if (ssl_ != nullptr) {
      return static_cast<std::size_t>(std::max(0, SSL_read(ssl_, buf, static_cast<int>(size))));
    }
#endif
    const auto n = ::recv(fd_, buf, static_cast<int>(size), 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  bool write(std::string_view bytes) {
#ifndef _WIN32
    if (ssl_ != nullptr) {
      return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
             static_cast<int>(bytes.size());
    }
#endif
    return writeAll(fd_, bytes);
  }

 private:
  Socket fd_;
  const std::atomic<bool>& stopping_;
#ifndef _WIN32
  SSL* ssl_ = nullptr;
#endif
};

class Conn : public WsConn {
 public:
  explicit Conn(Stream& s) : s_(s) {}
  void text(const std::string& t) override { frame(0x1, t); }
  void binary(const std::string& b) override { frame(0x2, b); }
  // Until the client drops the connection or closes it; a close is
  // answered, as a client that sent one waits for the answer.
  void waitForClient() override { wait(false); }
  void waitAnsweringPings() override { wait(true); }

 private:
  void wait(bool pongs) {
    std::string in;
    char buf[4096];
    for (;;) {
      const std::size_t n = s_.read(buf, sizeof buf);
      if (n == 0) return;
      in.append(buf, n);
      // One read can bring several frames or part of one: whole frames are taken off the front,
      // and an incomplete tail stays in the buffer for the next read.
      while (const auto size = frameSize(in)) {
        if ((in[0] & 0x0F) == 0x8) {
          frame(0x8, {});
          return;
        }
        if (pongs && (in[0] & 0x0F) == 0x9) frame(0xA, {});
        in.erase(0, size);
      }
    }
  }

  // One whole, unmasked frame, as a server sends.
  void frame(int opcode, const std::string& payload) {
    // 0x80 marks the frame as final, so text goes out as 0x81.
    std::string head(1, static_cast<char>(0x80 | opcode));
    const std::uint64_t n = payload.size();
    // The length takes the shortest of three forms: up to 125 in one byte, up to 65535 as 126 and
    // two bytes, else 127 and eight bytes, high byte first. A payload of 300 gives 126, 0x01,
    // 0x2C.
    if (n < 126) {
      head += static_cast<char>(n);
    } else if (n < 65536) {
      head += static_cast<char>(126);
      head += static_cast<char>(n >> 8);
      head += static_cast<char>(n);
    } else {
      head += static_cast<char>(127);
      for (int i = 7; i >= 0; --i)
        head += static_cast<char>(n >> (i * 8));
    }
    s_.write(head + payload);
  }
  // The length of the client frame at the start of `in` once it is all
  // there, else 0.
  static std::size_t frameSize(const std::string& in) {
    if (in.size() < 2) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    std::size_t head = 2;
    std::uint64_t length = b(1) & 0x7F;
    if (length == 126) {
      head = 4;
      if (in.size() < head) return 0;
      length = (b(2) << 8) | b(3);
    } else if (length == 127) {
      head = 10;
      if (in.size() < head) return 0;
      length = 0;
      for (std::size_t i = 2; i < 10; ++i)
        length = (length << 8) | b(i);
    }
    // A masked frame with 5 payload bytes has 0x85 here: length 5, header 2 + 4, so 11 bytes in
    // all.
    if (b(1) & 0x80) head += 4;  // the mask
    return in.size() >= head + length ? head + static_cast<std::size_t>(length) : 0;
  }

  Stream& s_;
};

// The value of one header in a request head, or "".
std::string headerValue(const std::string& head, std::string_view name) {
  // The search starts at the first line break, which skips the request line.
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const std::size_t start = at + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end - start);
    const auto colon = line.find(':');
    // Comparing lengths first rules out names that merely share a prefix and keeps name[i] in
    // range; letter case is ignored, as HTTP header names require.
    if (colon == name.size()) {
      bool same = true;
      for (std::size_t i = 0; i < colon; ++i)
        same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                           std::tolower(static_cast<unsigned char>(name[i]));
      if (same) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    at = end;
  }
  return {};
}

}  // namespace

// The script, options, listening socket and TLS context are set before the thread starts and stay
// unchanged while it runs, so they need no lock.
struct WsServer::Impl {
  Script script;
  Options options;
  Socket listenFd = kNoSocket;
  int port = 0;
  std::thread thread;
  std::atomic<bool> stopping{false};
  mutable std::mutex mu;
  std::vector<Handshake> shakes;
  int count = 0;
#ifndef _WIN32
  SSL_CTX* tls = nullptr;
#endif

  void serve(Stream& s, int index) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const std::size_t n = s.read(buf, sizeof buf);
      if (n == 0) return;
      head.append(buf, n);
    }
    // The target lies between the first two spaces: "GET /ws?t=t1 HTTP/1.1" gives "/ws?t=t1".
    const auto firstSpace = head.find(' ');
    const auto secondSpace = head.find(' ', firstSpace + 1);
    {
      // Recorded before the answer is sent, so a client that sees its connection open can already
      // find its handshake here.
      std::lock_guard lock(mu);
      shakes.push_back({head.substr(firstSpace + 1, secondSpace - firstSpace - 1),
                        headerValue(head, "User-Agent"), headerValue(head, "Cookie"),
                        headerValue(head, "Host")});
    }
    const std::string key = headerValue(head, "Sec-WebSocket-Key");
    if (!s.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                 "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                 text::base64(sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")) + "\r\n\r\n")) {
      return;
    }
    Conn conn(s);
    script(conn, index);
  }

  void run() {
    int index = 0;
    while (!stopping) {
      if (!readableWithin(listenFd, 20)) continue;
      const auto fd = static_cast<Socket>(::accept(listenFd, nullptr, nullptr));
      if (fd < 0) continue;
      {
        std::lock_guard lock(mu);
        // Counted on accept, so a connection that hangs or fails TLS adds to connections() but
        // leaves no handshake. The script gets this number, counted from 0.
        index = count++;
      }
      Stream s(fd, stopping);
      if (options.hang) {
        // Hold the connection without a word until the server stops.
        char byte;
        while (s.read(&byte, 1) > 0) {
        }
      } else {
#ifndef _WIN32
        if (options.tls && !s.startTls(tls)) {
          closeSocket(fd);
          continue;
        }
#endif
        serve(s, index);
      }
      closeSocket(fd);
    }
  }
};

WsServer::WsServer(Script script, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->script = std::move(script);
  impl_->options = options;
  if (options.tls) {
#ifdef _WIN32
    return;  // no TLS server here: listening() says so
#else
    impl_->tls = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(impl_->tls, options.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->tls, options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
#endif
  }
  // Every early return from here on leaves listenFd at kNoSocket and no thread started, a state
  // listening() reports and the destructor handles.
  const Socket fd = makeSocket(options.ipv6 ? AF_INET6 : AF_INET);
  if (fd == kNoSocket) return;
  sockaddr_storage storage{};
  SocketLen len;
  if (options.ipv6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(storage);
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    len = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(storage);
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof a4;
  }
  auto* addr = reinterpret_cast<sockaddr*>(&storage);
  // The port was left at 0, so the system picks a free one and getsockname reads it back; len goes
  // in as the buffer's size and comes out as the address's.
  if (::bind(fd, addr, len) != 0 || ::listen(fd, 16) != 0 || ::getsockname(fd, addr, &len) != 0) {
    closeSocket(fd);
    return;
  }
  impl_->listenFd = fd;
  impl_->port = ntohs(options.ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                                   : reinterpret_cast<sockaddr_in&>(storage).sin_port);
  impl_->thread = std::thread([this] { impl_->run(); });
}

WsServer::~WsServer() {
  impl_->stopping = true;  // every wait looks at it at least every 20 ms
  // The thread uses the listening socket and the TLS context, so it must be joined before either
  // is released.
  if (impl_->thread.joinable()) impl_->thread.join();
  if (impl_->listenFd != kNoSocket) closeSocket(impl_->listenFd);
#ifndef _WIN32
  if (impl_->tls != nullptr) SSL_CTX_free(impl_->tls);
#endif
}

bool WsServer::listening() const {
  return impl_->listenFd != kNoSocket;
}

int WsServer::port() const {
  return impl_->port;
}

std::string WsServer::url(const std::string& path) const {
  return std::string(impl_->options.tls ? "wss" : "ws") + "://" +
         (impl_->options.ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port()) + path;
}

std::vector<Handshake> WsServer::handshakes() const {
  // The copy is made under the lock, so the caller can go through it while the server records
  // more.
  std::lock_guard lock(impl_->mu);
  return impl_->shakes;
}

int WsServer::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->count;
}

}  // namespace nemta::testing
