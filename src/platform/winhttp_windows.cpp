// The shared WinHTTP pieces.
#ifdef _WIN32

#include <windows.h>
#include <winhttp.h>

#include "platform/wide.hpp"
#include "platform/winhttp.hpp"

namespace nemta::platform {

void WinHttpHandle::reset(void* handle) {
  // The old handle is closed before the new one is stored; with the default null argument this is
  // just a close.
  if (h_ != nullptr) WinHttpCloseHandle(h_);
  h_ = handle;
}

WinHttpHandle openWinHttpSession(const std::string& userAgent, const ProxyChoice& proxy) {
  const std::wstring ua = toWide(userAgent);
  if (proxy.kind == ProxyChoice::Kind::kDirect) {
    return WinHttpHandle(WinHttpOpen(ua.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (proxy.kind == ProxyChoice::Kind::kNamed) {
    const std::wstring name = toWide(proxy.name);
    return WinHttpHandle(WinHttpOpen(ua.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  }
  // Older systems without automatic proxy support take the configured
  // default.
  for (const DWORD access :
       {WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY}) {
    if (HINTERNET session =
            WinHttpOpen(ua.c_str(), access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
      return WinHttpHandle(session);
    }
  }
  return {};
}

void setProxyCredentials(void* request, const ProxyChoice& proxy) {
  // One non-empty half is enough: both options are then set, even if the other is empty.
  if (proxy.kind != ProxyChoice::Kind::kNamed || (proxy.user.empty() && proxy.password.empty())) {
    return;
  }
  std::wstring user = toWide(proxy.user);
  std::wstring password = toWide(proxy.password);
  // The length is in characters, not bytes, and leaves out the terminator.
  WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, user.data(),
                   static_cast<DWORD>(user.size()));
  WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                   static_cast<DWORD>(password.size()));
}

WinHttpDeadline::WinHttpDeadline(void* handle, std::chrono::milliseconds limit)
    : watchdog_([this, handle, limit] {
        std::unique_lock lock(mu_);
        // The predicate covers a finish() that came before the wait as well as spurious wake-ups,
        // so false means the limit passed with done_ still unset.
        if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
          // Once this has run, the handle's owner must release() it instead of closing it a second
          // time; finish() returning true tells it so.
          WinHttpCloseHandle(handle);
          expired_ = true;
        }
      }) {}

bool WinHttpDeadline::finish() {
  {
    std::lock_guard lock(mu_);
    // Set under the mutex so that the wake-up cannot fall between the watchdog's check and its
    // sleep.
    done_ = true;
  }
  cv_.notify_all();
  // A second call, such as the destructor's after an explicit finish(), finds nothing to join.
  // After the join expired_ can be read without the lock.
  if (watchdog_.joinable()) watchdog_.join();
  return expired_;
}

}  // namespace nemta::platform

#endif
