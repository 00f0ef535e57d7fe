// The recording test server.
#include "support/http_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>

#include "support/socket.hpp"

namespace nemta::testing {
namespace {

// The sizes are compared first, so indexing b by a's length stays in range. The casts matter
// because std::tolower is undefined for a negative char, which a byte above 0x7F can be.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

const char* reason(int status) {
  static const std::map<int, const char*> reasons = {
      {200, "OK"},          {204, "No Content"},           {302, "Found"},
      {400, "Bad Request"}, {401, "Unauthorized"},         {403, "Forbidden"},
      {404, "Not Found"},   {500, "Internal Server Error"}};
  // A code outside the table, such as 418, still gets a phrase, so the status line keeps its three
  // parts: "HTTP/1.1 418 Status".
  auto it = reasons.find(status);
  return it == reasons.end() ? "Status" : it->second;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequal(k, name)) return v;
  }
  return {};
}

// Counts repeats that header() hides, since that one returns at the first match. A test can use it
// to tell a header sent once from one sent twice.
int HttpRequest::headerCount(std::string_view name) const {
  int n = 0;
  for (const auto& [k, v] : headers)
    n += iequal(k, name) ? 1 : 0;
  return n;
}

HttpReply reply(int status, std::string_view body,
                std::vector<std::pair<std::string, std::string>> headers) {
  // The text goes out as is, with the caller's headers first and Content-Length last. A
  // Content-Length among the caller's headers would therefore appear twice.
  std::ostringstream out;
  out << "HTTP/1.1 " << status << ' ' << reason(status) << "\r\n";
  for (const auto& [k, v] : headers)
    out << k << ": " << v << "\r\n";
  out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
  return {HttpReply::Kind::kAnswer, out.str(), false};
}

HttpReply jsonReply(int status, std::string_view body,
                    std::vector<std::pair<std::string, std::string>> headers) {
  headers.emplace_back("Content-Type", "application/json");
  return reply(status, body, std::move(headers));
}

HttpReply drop() {
  // serve() looks at the kind before the other two fields, so raw is never written here.
  return {HttpReply::Kind::kDrop, {}, true};
}
HttpReply hang() {
  return {HttpReply::Kind::kHang, {}, true};
}

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = static_cast<Socket>(::socket(AF_INET, SOCK_STREAM, 0));
  // The zeroed port asks the system for a free one, so servers in parallel tests don't collide.
  // getsockname then reads back the port that was given.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SocketLen len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::abort();
  }
  port_ = ntohs(addr.sin_port);
  // Started last, in the body: the thread uses mu_, conns_ and fds_, which are declared after
  // acceptor_ and must be built before it runs.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;  // every wait below looks at it at least every 20 ms
  // Once the acceptor has ended, no connection can be added behind the swap below.
  acceptor_.join();
  std::vector<std::thread> conns;
  {
    // A connection thread removes and closes its descriptor under this same lock, so shutdown
    // can't reach a number already closed or reused.
    std::lock_guard lock(mu_);
    for (Socket fd : fds_)
      ::shutdown(fd, kShutBoth);
    conns.swap(conns_);
  }
  // Joined without the lock, because each connection thread takes mu_ for its last steps and would
  // otherwise wait forever.
  for (auto& t : conns)
    t.join();
  closeSocket(listenFd_);
}

bool HttpServer::readable(Socket fd) {
  while (!stopping_) {
    if (readableWithin(fd, 20)) return true;
  }
  return false;
}

std::string HttpServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void HttpServer::acceptLoop() {
  while (readable(listenFd_)) {
    const auto fd = static_cast<Socket>(::accept(listenFd_, nullptr, nullptr));
    if (fd < 0) continue;
    // Held over both insertions, so the destructor sees a descriptor and its thread together.
    // Finished threads stay in conns_ until the destructor joins them.
    std::lock_guard lock(mu_);
    fds_.push_back(fd);
    conns_.emplace_back([this, fd] {
      serve(fd);
      std::lock_guard done(mu_);
      std::erase(fds_, fd);
      closeSocket(fd);
    });
  }
}

void HttpServer::serve(Socket fd) {
  // Lives as long as the connection: bytes read past one request stay here as the start of the
  // next.
  std::string buf;
  // Reads until `want` bytes are buffered; false when the peer or the
  // server stopped first.
  auto fill = [&](std::size_t want) {
    char chunk[65536];
    while (buf.size() < want) {
      if (!readable(fd)) return false;
      const auto n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  };

  for (;;) {
    std::size_t headEnd;
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
      // Asks for one byte more than is held, which means waiting for whatever the next recv
      // brings.
      if (!fill(buf.size() + 1)) return;
    }
    HttpRequest req;
    std::istringstream head(buf.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    first >> req.method >> req.target;
    std::size_t length = 0;
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      // For "Content-Length: 5" the text after the colon is " 5" and becomes "5". A value of
      // spaces alone becomes empty.
      value.erase(0, value.find_first_not_of(' '));
      req.headers.emplace_back(line.substr(0, colon), value);
      if (iequal(line.substr(0, colon), "Content-Length")) length = std::stoul(value);
    }
    buf.erase(0, headEnd + 4);
    // Without a Content-Length the length is 0, and this returns true at once without reading.
    if (!fill(length)) return;
    req.body = buf.substr(0, length);
    buf.erase(0, length);

    {
      // Recorded before the handler runs, so dropped and hung requests are listed too. The lock
      // ends with this block, which lets a handler call requests() without deadlock.
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    HttpReply r = handler_(req);
    if (r.kind == HttpReply::Kind::kHang) {
      while (!stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    if (r.kind == HttpReply::Kind::kDrop) return;
    if (!writeAll(fd, r.raw) || r.closeAfter) return;
  }
}

}  // namespace nemta::testing
