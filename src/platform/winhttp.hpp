// What both WinHTTP users (requests and the live socket) need: a handle
// closed on every way out, and a limit on a whole exchange.
#pragma once
#ifdef _WIN32

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace nemta::platform {

// An HINTERNET (a pointer in the API), closed when it goes.
class WinHttpHandle {
 public:
  WinHttpHandle() = default;
  explicit WinHttpHandle(void* handle) : h_(handle) {}
  WinHttpHandle(const WinHttpHandle&) = delete;
  WinHttpHandle& operator=(const WinHttpHandle&) = delete;
  WinHttpHandle(WinHttpHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  WinHttpHandle& operator=(WinHttpHandle&& other) noexcept {
    if (this != &other) {
      reset(other.h_);
      other.h_ = nullptr;
    }
    return *this;
  }
  ~WinHttpHandle() { reset(); }
  void* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(void* handle = nullptr);
  // Gives up ownership, for a handle something else has closed.
  void release() { h_ = nullptr; }

 private:
  void* h_ = nullptr;
};

// Which proxy a session uses: the system's settings, none, or the one
// named ("host:port").
struct ProxyChoice {
  enum class Kind { kSystem, kDirect, kNamed };
  Kind kind = Kind::kSystem;
  std::string name;
  std::string user, password;  // for the named proxy, when it asks
  bool operator==(const ProxyChoice&) const = default;
};

// The named proxy's credentials on a request; nothing for the others.
void setProxyCredentials(void* request, const ProxyChoice& proxy);

// A session with that proxy; empty when none can be made.
WinHttpHandle openWinHttpSession(const std::string& userAgent, const ProxyChoice& proxy = {});

// WinHTTP's own time-outs apply to each phase, so a watchdog closes the
// handle when the limit passes, which ends whatever call waits on it.
class WinHttpDeadline {
 public:
  WinHttpDeadline(void* handle, std::chrono::milliseconds limit);
  WinHttpDeadline(const WinHttpDeadline&) = delete;
  WinHttpDeadline& operator=(const WinHttpDeadline&) = delete;
  ~WinHttpDeadline() { finish(); }
  // Stops the watchdog; true when it closed the handle.
  bool finish();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watchdog_;  // last: it starts once the rest is ready
};

}  // namespace nemta::platform

#endif
