// A small HTTP/1.1 server for tests: it records every request it receives
// and answers with exactly the bytes a handler gives, so tests can also send
// answers no real server would (cut bodies, dropped connections, no head).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nemta::testing {

struct HttpRequest {
  std::string method;
  std::string target;                                        // path and query
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;

  // The first value of a header (name in any case), or "" when absent.
  std::string header(std::string_view name) const;
  int headerCount(std::string_view name) const;
};

struct HttpReply {
  enum class Kind { kAnswer, kDrop, kHang };
  Kind kind = Kind::kAnswer;
  std::string raw;          // the bytes written for kAnswer
  bool closeAfter = false;  // close the connection after writing
};

// A complete answer with Content-Length.
HttpReply reply(int status, std::string_view body,
                std::vector<std::pair<std::string, std::string>> headers = {});
HttpReply jsonReply(int status, std::string_view body,
                    std::vector<std::pair<std::string, std::string>> headers = {});
// Closes the connection without a word.
HttpReply drop();
// Never answers; the connection stays open until the server stops.
HttpReply hang();

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  std::string url() const;
  std::vector<HttpRequest> requests() const;

 private:
  using Socket = std::intptr_t;  // as in support/socket.hpp

  void acceptLoop();
  void serve(Socket fd);
  // Waits for `fd` to be readable; false once the server stops.
  bool readable(Socket fd);

  Handler handler_;
  Socket listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  mutable std::mutex mu_;  // guards requests_, conns_, fds_
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> conns_;
  std::vector<Socket> fds_;
};

}  // namespace nemta::testing
