// Desktop notifications. The texts never reach a command line or a
// script's text; a failure is silent; nobody waits for the notification.
#pragma once

#include <string>

namespace nemta::platform {

// Shows a notification with a title and a body, in the background.
// Linux: org.freedesktop.Notifications over the session bus (nothing when
// there is none); Windows: a toast through a hidden PowerShell; macOS:
// osascript.
void showNotification(const std::string& title, const std::string& body);

// Whether showNotification reaches a notifier. Linux: a session bus with
// the notification service on it (asked once per bus; over SSH there is
// usually none); elsewhere always.
bool notifierReachable();

}  // namespace nemta::platform
