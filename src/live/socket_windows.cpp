// The live socket on Windows, until it runs on WinHTTP: it never opens, so
// the screen stays on its 20-second reloads.
#ifdef _WIN32

#include "live/socket.hpp"

namespace nemta::live {

void runSocket(const std::string&, const std::string&, const SocketHooks& hooks) {
  hooks.state(false);
}

}  // namespace nemta::live

#endif
