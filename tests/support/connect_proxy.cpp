// The recording CONNECT proxy.
#include "support/connect_proxy.hpp"

#include <cstdlib>

#include "support/socket.hpp"

namespace nemta::testing {

// Listens on a loopback port chosen by the system and serves each connection on a thread of its
// own. The acceptor thread hands each new socket to serve(), which records the request head and
// then refuses, closes or tunnels, as the mode says. mu_ guards the heads and the list of threads.
// Waits are cut into 20 ms pieces, so that the destructor can end all threads by setting
// stopping_.
ConnectProxy::ConnectProxy(Mode mode) : mode_(mode) {
  listenFd_ = makeSocket(AF_INET);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SocketLen len = sizeof addr;
  if (listenFd_ == kNoSocket || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::abort();
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      if (!readableWithin(listenFd_, 20)) continue;
      const auto fd = static_cast<Socket>(::accept(listenFd_, nullptr, nullptr));
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      conns_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;  // every wait looks at it at least every 20 ms
  // The acceptor goes first: once it has ended, conns_ cannot grow while it is walked.
  acceptor_.join();
  for (auto& t : conns_)
    t.join();
  closeSocket(listenFd_);
}

std::string ConnectProxy::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> ConnectProxy::heads() const {
  std::lock_guard lock(mu_);
  return heads_;
}

// Owns the client socket and closes it on every way out.
void ConnectProxy::serve(std::intptr_t client) {
  std::string head;
  char buf[16384];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (stopping_) return closeSocket(client);
    if (!readableWithin(client, 20)) continue;
    const auto n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return closeSocket(client);
    head.append(buf, static_cast<std::size_t>(n));
  }
  head.resize(head.find("\r\n\r\n"));
  {
    std::lock_guard lock(mu_);
    // Recorded before any answer is sent, so a test that has seen the answer finds the head in
    // heads().
    heads_.push_back(head);
  }
  if (mode_ == Mode::kRefuse) {
    writeAll(client, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
  }
  // In kClose mode the client gets no answer at all, just the end of the connection.
  if (mode_ != Mode::kTunnel) return closeSocket(client);

  // "CONNECT host:port HTTP/1.1": always to 127.0.0.1 at that port.
  const auto space = head.find(' ');
  // From "CONNECT a.example:443 HTTP/1.1" this takes "a.example:443", and the text after the last
  // colon gives port 443. The host is ignored.
  const auto target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
  const int port = std::atoi(target.substr(target.rfind(':') + 1).c_str());
  const Socket upstream = makeSocket(AF_INET);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (upstream == kNoSocket ||
      ::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    writeAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    if (upstream != kNoSocket) closeSocket(upstream);
    return closeSocket(client);
  }
  writeAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  // Bytes both ways until either side closes.
  for (bool open = true; open && !stopping_;) {
    PollFd fds[2]{};
    fds[0].fd = client;
    fds[0].events = POLLIN;
    fds[1].fd = upstream;
    fds[1].events = POLLIN;
#ifdef _WIN32
    if (::WSAPoll(fds, 2, 20) <= 0) continue;
#else
    if (::poll(fds, 2, 20) <= 0) continue;
#endif
    for (int i = 0; i < 2 && open; ++i) {
      // Hang-ups and errors also set revents; the recv() below then fails or returns 0 and ends
      // the loop.
      if (fds[i].revents == 0) continue;
      const auto n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      // What came from one side goes to the other, 1 - i. A closed side or a failed write ends the
      // tunnel in both directions.
      open = n > 0 && writeAll(fds[1 - i].fd, std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }
  closeSocket(upstream);
  closeSocket(client);
}

}  // namespace nemta::testing
