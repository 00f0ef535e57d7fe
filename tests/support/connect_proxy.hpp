// An HTTP CONNECT proxy for tests: it records each request head and then
// tunnels to 127.0.0.1 at the asked port, refuses with 407, or closes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nemta::testing {

class ConnectProxy {
 public:
  enum class Mode { kTunnel, kRefuse, kClose };

  explicit ConnectProxy(Mode mode = Mode::kTunnel);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:port", as a proxy variable names it.
  std::string address() const;
  // The request heads received, in order.
  std::vector<std::string> heads() const;

 private:
  void serve(std::intptr_t fd);

  Mode mode_;
  std::intptr_t listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::string> heads_;
  std::vector<std::thread> conns_;
};

}  // namespace nemta::testing
