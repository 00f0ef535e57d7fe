// The socket worker on WinHTTP's WebSocket API: the system's certificate
// store and proxy settings, as for requests. A watchdog closes the request
// when the opening's deadline passes; reads afterwards wait as long as
// messages come. WinHTTP sends no ping of ours, so a connection quiet for
// long is checked by asking the service over HTTP, and closed when it gives
// no answer at all.
#ifdef _WIN32

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api/proxy.hpp"
#include "live/address.hpp"
#include "live/schedule.hpp"
#include "live/socket.hpp"
#include "platform/wide.hpp"
#include "platform/winhttp.hpp"

namespace nemta::live {
namespace {

using platform::WinHttpHandle;

// The upgraded connection, or an empty handle when the opening failed or
// ran past its deadline.
WinHttpHandle open(HINTERNET session, const Address& a, const platform::ProxyChoice& proxy,
                   std::chrono::milliseconds limit) {
  INTERNET_PORT port = 0;
  const auto [end, ec] = std::from_chars(a.port.data(), a.port.data() + a.port.size(), port);
  if (ec != std::errc() || end != a.port.data() + a.port.size() || port == 0) return {};
  WinHttpHandle connection(WinHttpConnect(session, platform::toWide(a.host).c_str(), port, 0));
  if (!connection) return {};
  // The token goes as the service wrote it: no escaping of the target.
  WinHttpHandle request(
      WinHttpOpenRequest(connection.get(), L"GET", platform::toWide(a.target).c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                             (a.secure ? WINHTTP_FLAG_SECURE : 0)));
  if (!request) return {};
  platform::setProxyCredentials(request.get(), proxy);
  platform::WinHttpDeadline deadline(request.get(), limit);
  WinHttpHandle upgraded;
  [&] {
    DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    // WinHTTP writes an IPv6 literal's Host without brackets.
    if (a.host.find(':') != std::string::npos) {
      const std::wstring host = platform::toWide("Host: " + a.hostHeader());
      WinHttpAddRequestHeaders(request.get(), host.c_str(), static_cast<DWORD>(host.size()),
                               WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    }
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0) ||
        !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
      return;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX) ||
        status != HTTP_STATUS_SWITCH_PROTOCOLS) {
      return;
    }
    upgraded.reset(WinHttpWebSocketCompleteUpgrade(request.get(), 0));
  }();
  if (deadline.finish()) {
    request.release();  // the watchdog closed it
    return {};
  }
  return upgraded;
}

// The connection being read, for checkNow.
struct Watch {
  std::mutex mu;
  std::condition_variable wake;
  bool reading = false;  // guarded by mu, with the rest
  bool askNow = false;
  bool closed = false;  // the watchdog closed the handle
  std::chrono::steady_clock::time_point lastMessage;
};
Watch watch;

// While `socket` is read: after the quiet time (or at once when asked),
// whether the service answers; the handle is closed when it does not, which
// ends the read. True when it closed it.
class QuietWatchdog {
 public:
  QuietWatchdog(HINTERNET socket, const SocketHooks& hooks) {
    {
      std::lock_guard lock(watch.mu);
      watch.reading = true;
      watch.askNow = false;
      watch.closed = false;
      watch.lastMessage = std::chrono::steady_clock::now();
    }
    if (!hooks.reachable) return;
    thread_ = std::thread([socket, &hooks] {
      std::unique_lock lock(watch.mu);
      while (watch.reading) {
        const auto due = watch.lastMessage + hooks.quietBeforeCheck;
        if (!watch.askNow && std::chrono::steady_clock::now() < due) {
          watch.wake.wait_until(lock, due);
          continue;
        }
        watch.askNow = false;
        lock.unlock();
        const bool there = hooks.reachable();
        lock.lock();
        watch.lastMessage = std::chrono::steady_clock::now();
        if (!there && watch.reading) {
          // A blocked receive returns once its handle is closed.
          WinHttpCloseHandle(socket);
          watch.closed = true;
          return;
        }
      }
    });
  }
  ~QuietWatchdog() { stop(); }
  QuietWatchdog(const QuietWatchdog&) = delete;
  QuietWatchdog& operator=(const QuietWatchdog&) = delete;

  // Stops watching; whether the watchdog closed the handle.
  bool stop() {
    {
      std::lock_guard lock(watch.mu);
      watch.reading = false;
    }
    watch.wake.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(watch.mu);
    return watch.closed;
  }

 private:
  std::thread thread_;
};

// Reads messages until one fails, the peer closes or one passes the cap;
// each event goes to the hooks.
void read(HINTERNET socket, const SocketHooks& hooks) {
  std::string message;
  char buf[16384];
  for (;;) {
    // Never more than one byte past the cap, so a long message is noticed
    // without being held whole.
    const auto want =
        static_cast<DWORD>(std::min<std::size_t>(sizeof buf, kMaxMessage + 1 - message.size()));
    DWORD got = 0;
    WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
    if (WinHttpWebSocketReceive(socket, buf, want, &got, &type) != NO_ERROR ||
        type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE) {
      return;
    }
    {
      std::lock_guard lock(watch.mu);
      watch.lastMessage = std::chrono::steady_clock::now();
    }
    message.append(buf, got);
    if (message.size() > kMaxMessage) return;
    if (type == WINHTTP_WEB_SOCKET_BINARY_FRAGMENT_BUFFER_TYPE ||
        type == WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE) {
      continue;
    }
    deliverMessage(message, hooks);
    message.clear();
  }
}

// One connection from opening to its end; false when it did not open.
bool connectOnce(const Address& a, const SocketHooks& hooks) {
  // The same decision as the requests': the environment's proxy first.
  const platform::ProxyChoice proxy =
      winHttpProxyFor((a.secure ? "wss://" : "ws://") + a.hostHeader() + "/");
  WinHttpHandle session = platform::openWinHttpSession(hooks.userAgent, proxy);
  if (!session) return false;
  // Each phase of the opening within the whole opening's limit; no limit
  // on waiting for the next message.
  const int ms = static_cast<int>(hooks.openTimeout.count());
  WinHttpSetTimeouts(session.get(), ms, ms, ms, 0);
  WinHttpHandle socket = open(session.get(), a, proxy, hooks.openTimeout);
  if (!socket) return false;
  hooks.state(true);
  QuietWatchdog watchdog(socket.get(), hooks);
  read(socket.get(), hooks);
  if (watchdog.stop()) socket.release();  // the watchdog closed it
  // Closed at once, without the closing handshake.
  return true;
}

}  // namespace

void runSocket(const std::string& token, const std::string& url, const SocketHooks& hooks) {
  runSchedule(token, url, hooks, [&hooks](const Address& a) { return connectOnce(a, hooks); });
}

void reconnectNow() {}

void checkNow() {
  {
    std::lock_guard lock(watch.mu);
    if (!watch.reading) return;
    watch.askNow = true;
  }
  watch.wake.notify_all();
}

}  // namespace nemta::live

#endif
