// Notifications through the platform's notifier.
#include "notify/notify.hpp"

#include <unistd.h>

#include "platform/notification.hpp"
#include "text/utf8.hpp"

namespace nemta::notify {

void notifyDesktop(const std::string& title, const std::string& body) {
  platform::showNotification(text::clip(title, kTitleLimit), text::clip(body, kBodyLimit));
}

void ringBell() {
  [[maybe_unused]] ssize_t n = ::write(1, "\a", 1);
}

}  // namespace nemta::notify
