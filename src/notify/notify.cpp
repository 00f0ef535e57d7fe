// Notifications through the platform's notifier.
#include "notify/notify.hpp"

#include <unistd.h>

#include "platform/notification.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"

namespace nemta::notify {

void notifyDesktop(const std::string& title, const std::string& body) {
  // Remote texts: a notifier may pass controls on to wherever it shows them.
  platform::showNotification(text::clip(text::sanitize(title), kTitleLimit),
                             text::clip(text::sanitize(body, text::Lines::kKeep), kBodyLimit));
}

void ringBell() {
  [[maybe_unused]] ssize_t n = ::write(1, "\a", 1);
}

}  // namespace nemta::notify
