// Standard streams on POSIX systems.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/console_io.hpp"

namespace nemta::platform {

void setUpConsole() {
  // An ignored signal stays ignored across exec, so the editor's run has to reset SIGPIPE for its
  // child.
  std::signal(SIGPIPE, SIG_IGN);
}

void restoreConsole() {}

std::string_view helpSwitch() {
  return {};
}

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool terminalReadsSequences(int fd) {
  return isTerminal(fd);
}

void writeText(int fd, std::string_view utf8) {
  std::FILE* to = fd == 2 ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), to);
  // Flushing here keeps this text ahead of later direct writes to the descriptor.
  std::fflush(to);
}

}  // namespace nemta::platform
