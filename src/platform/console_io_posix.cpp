// Standard streams on POSIX systems.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/console_io.hpp"

namespace nemta::platform {
namespace {

// What the handler writes; set before it is installed.
std::string_view interruptText;
// The SIGINT action found when an InterruptText starts; both the handler and the destructor put it
// back.
struct sigaction before {};

// SIGINT stays blocked while this runs, so the raised one waits until the return and then meets
// the restored action; under the default one the process ends by the signal itself.
void onInterrupt(int sig) {
  // Only async-signal-safe calls: write, sigaction, raise.
  [[maybe_unused]] const ssize_t n = ::write(1, interruptText.data(), interruptText.size());
  ::sigaction(sig, &before, nullptr);
  ::raise(sig);
}

}  // namespace

InterruptText::InterruptText(std::string_view text) {
  interruptText = text;
  struct sigaction on {};
  on.sa_handler = onInterrupt;
  sigemptyset(&on.sa_mask);
  ::sigaction(SIGINT, &on, &before);
}

InterruptText::~InterruptText() {
  ::sigaction(SIGINT, &before, nullptr);
}

void setUpConsole() {
  std::signal(SIGPIPE, SIG_IGN);
}

void restoreConsole() {}

bool hasJobControl() {
  return true;
}

bool consoleKeepsAltEnter() {
  return false;
}

bool consoleClosesAtExit() {
  return false;
}

void waitForKey() {}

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
  // Any descriptor but 2 goes to standard output, so 0 does too.
  std::FILE* to = fd == 2 ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), to);
  // Without the flush, text for a pipe or file would sit in stdout's buffer.
  std::fflush(to);
}

}  // namespace nemta::platform
