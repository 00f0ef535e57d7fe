// A WebSocket server for tests: each accepted connection runs a script
// that sends frames and closes; the handshakes are recorded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nemta::testing {

class WsConn {
 public:
  virtual ~WsConn() = default;
  virtual void text(const std::string& s) = 0;
  virtual void binary(const std::string& s) = 0;
  // Waits until the client closes or drops the connection.
  virtual void waitForClient() = 0;
  // The same, answering each ping with a pong, as a live server does.
  virtual void waitAnsweringPings() = 0;
};

struct Handshake {
  std::string target;
  std::string userAgent;
  std::string cookie;
  std::string host;
};

class WsServer {
 public:
  struct Options {
    bool tls = false;
    std::string certFile, keyFile;
    // Accept the connection but never answer the handshake.
    bool hang = false;
    // Listen on ::1 instead of 127.0.0.1.
    bool ipv6 = false;
  };
  using Script = std::function<void(WsConn&, int index)>;

  WsServer(Script script, Options options);
  ~WsServer();

  // False when the address could not be bound (no IPv6 loopback).
  bool listening() const;
  int port() const;
  std::string url(const std::string& path = "/ws") const;
  std::vector<Handshake> handshakes() const;
  int connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nemta::testing
