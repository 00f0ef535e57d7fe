// The live socket's reconnection cycle, the same on every system: open,
// read until the connection ends, tell the screen, pause 1, 2, 4 … 32
// seconds (back to 1 after a connection that opened), refresh token and
// address through `me`, and again, until either is empty. What opens and
// reads one connection is the system's (Beast on Linux, WinHTTP on
// Windows).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "live/address.hpp"
#include "live/socket.hpp"

namespace nemta::live {

// One connection to the full address (token appended) from opening to its
// end: reports "online" through the hooks once open, hands on every event,
// and gives false when it did not open.
using ConnectOnce = std::function<bool(const Address& address)>;

void runSchedule(const std::string& token, const std::string& url, const SocketHooks& hooks,
                 const ConnectOnce& connectOnce);

// One message as it was read: decoded into an event and handed on; a
// message that is no event (or has no type) is dropped.
void deliverMessage(std::string_view message, const SocketHooks& hooks);

}  // namespace nemta::live
