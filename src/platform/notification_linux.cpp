// Notifications on Linux: a direct call of org.freedesktop.Notifications.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/notification.hpp"

namespace nemta::platform {
namespace {

// A notification service that does not answer in this time is given up.
constexpr std::uint64_t kCallTimeoutUsec = 2'000'000;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// A yes or no asked once per session bus (the bus address is the key, so a
// test's private bus asks afresh), one question at a time. `ask` gives no
// answer when it could not find out; the next call then asks again.
class PerBus {
 public:
  template <class Ask>
  bool get(Ask ask) {
    const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string address = env != nullptr ? env : "";
    std::lock_guard lock(mu_);
    if (answer_ && askedOn_ == address) return *answer_;
    const std::optional<bool> got = ask();
    if (got) {
      askedOn_ = address;
      answer_ = got;
    }
    return got.value_or(false);
  }

 private:
  std::mutex mu_;
  std::string askedOn_;
  std::optional<bool> answer_;
};

// Whether the server's capabilities name "body-markup"; nothing when it
// did not answer.
std::optional<bool> askBodyMarkup(sd_bus* bus) {
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  bool markup = false;
  const bool asked = sd_bus_message_new_method_call(bus, &call, kService, kPath, kService,
                                                    "GetCapabilities") >= 0 &&
                     sd_bus_call(bus, call, kCallTimeoutUsec, &error, &reply) >= 0 &&
                     sd_bus_message_enter_container(reply, 'a', "s") >= 0;
  if (asked) {
    const char* capability = nullptr;
    while (sd_bus_message_read(reply, "s", &capability) > 0) {
      if (std::string_view(capability) == "body-markup") markup = true;
    }
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  return asked ? std::optional<bool>(markup) : std::nullopt;
}

// Whether the server reads markup in bodies.
bool bodyMarkup(sd_bus* bus) {
  static PerBus cache;
  return cache.get([bus] { return askBodyMarkup(bus); });
}

// The three characters that markup gives a meaning; the rest stays as it is.
std::string escapeMarkup(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void send(const std::string& title, const std::string& text) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return;  // no session bus: nothing to do
  // What the user sees stays the message's own text, "<b>" included.
  const std::string body = bodyMarkup(bus) ? escapeMarkup(text) : text;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (sd_bus_message_new_method_call(bus, &call, kService, kPath, kService, "Notify") >= 0 &&
      sd_bus_message_append(call, "susss", "Nemta", 0u, "", title.c_str(), body.c_str()) >= 0 &&
      sd_bus_message_append(call, "as", 0) >= 0 &&
      sd_bus_message_open_container(call, 'a', "{sv}") >= 0 &&
      sd_bus_message_close_container(call) >= 0 && sd_bus_message_append(call, "i", -1) >= 0) {
    sd_bus_call(bus, call, kCallTimeoutUsec, &error, &reply);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
}

}  // namespace

void showNotification(const std::string& title, const std::string& body) {
  std::thread([title, body] { send(title, body); }).detach();
}

bool notifierReachable() {
  static PerBus cache;
  return cache.get([]() -> std::optional<bool> {
    bool reachable = false;
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) >= 0) {
      sd_bus_message* reply = nullptr;
      sd_bus_error error = SD_BUS_ERROR_NULL;
      int owned = 0;
      if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                             kService) >= 0 &&
          sd_bus_message_read(reply, "b", &owned) >= 0) {
        reachable = owned != 0;
      }
      sd_bus_error_free(&error);
      sd_bus_message_unref(reply);
      reply = nullptr;
      // Not running yet, but the bus starts it on the first call.
      if (!reachable &&
          sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "ListActivatableNames", &error, &reply,
                             "") >= 0 &&
          sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(reply, "s", &name) > 0) {
          if (std::string_view(name) == kService) reachable = true;
        }
      }
      sd_bus_error_free(&error);
      sd_bus_message_unref(reply);
      sd_bus_flush_close_unref(bus);
    }
    return reachable;
  });
}

}  // namespace nemta::platform
