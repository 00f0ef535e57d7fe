// The reconnection cycle.
#include "live/schedule.hpp"

#include "json/json.hpp"
#include "platform/trace.hpp"

namespace nemta::live {

void runSchedule(const std::string& firstToken, const std::string& firstUrl,
                 const SocketHooks& hooks, const ConnectOnce& connectOnce) {
  std::string token = firstToken;
  std::string url = firstUrl;
  auto delay = std::chrono::seconds(1);
  while (!token.empty() && !url.empty()) {
    // The token goes as it is: the service hands it out ready for the URL.
    // An address that cannot be taken apart counts as a failed opening.
    const auto address = parseAddress(url + "?t=" + token);
    if (address && connectOnce(*address)) delay = std::chrono::seconds(1);
    hooks.state(false);
    hooks.sleep(delay);
    if (auto me = hooks.me()) {
      token = me->WSToken;
      url = me->WSURL;
    }
    if (delay < std::chrono::seconds(30)) delay *= 2;
  }
  hooks.state(false);
}

void Pause::sleep(std::chrono::seconds d) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, d, [this] { return woken_; });
  woken_ = false;
}

void Pause::wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

}  // namespace nemta::live

namespace nemta::live {

void deliverMessage(std::string_view message, const SocketHooks& hooks) {
  platform::traceMark("socket read");
  LiveEvent event;
  if (!json::decode(message, event) || event.Type.empty()) return;
  if (platform::tracing()) platform::traceMark("event " + event.Type);
  hooks.event(event);
}

}  // namespace nemta::live
