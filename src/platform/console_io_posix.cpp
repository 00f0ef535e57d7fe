// Standard streams on POSIX systems.
#include <unistd.h>

#include <csignal>

#include "platform/console_io.hpp"

namespace nemta::platform {

void setUpConsole() {
  std::signal(SIGPIPE, SIG_IGN);
}

void restoreConsole() {}

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

}  // namespace nemta::platform
