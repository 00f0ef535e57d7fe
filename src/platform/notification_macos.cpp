// Notifications on macOS: osascript with a constant script that reads the
// texts from its environment.
#ifdef __APPLE__

#include <cstring>
#include <string>
#include <vector>

#include "platform/notification.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace nemta::platform {

void showNotification(const std::string& title, const std::string& body) {
  std::vector<std::string> env;
  for (char** p = environ; *p; ++p) {
    if (std::strncmp(*p, "XT=", 3) != 0 && std::strncmp(*p, "XB=", 3) != 0) env.emplace_back(*p);
  }
  env.push_back("XT=" + title);
  env.push_back("XB=" + body);
  startInBackground({"osascript", "-e",
                     "display notification (system attribute \"XB\") with title (system "
                     "attribute \"XT\")"},
                    env);
}

bool notifierReachable() {
  return true;
}

}  // namespace nemta::platform

#endif
