// Notifications on Linux: a direct call of org.freedesktop.Notifications.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <thread>

#include "platform/notification.hpp"

namespace nemta::platform {
namespace {

// A notification service that does not answer in this time is given up.
constexpr std::uint64_t kCallTimeoutUsec = 2'000'000;

void send(const std::string& title, const std::string& body) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return;  // no session bus: nothing to do
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                     "/org/freedesktop/Notifications",
                                     "org.freedesktop.Notifications", "Notify") >= 0 &&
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

}  // namespace nemta::platform
