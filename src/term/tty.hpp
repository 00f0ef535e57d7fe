// The terminal in full-screen mode: raw input, the alternate screen, the
// hidden cursor, mouse cell motion with SGR reports and bracketed paste.
// Everything is restored on every way out: the destructor, and SIGTERM,
// SIGHUP, SIGINT and SIGQUIT from outside (the handler restores, then lets
// the signal end the process as it would have).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "term/events.hpp"

namespace nemta::term {

struct TerminalOptions {
  bool altScreen = true;
  bool mouseCellMotion = true;
};

class Terminal {
 public:
  // Takes over the terminal behind the two descriptors.
  static std::expected<std::unique_ptr<Terminal>, std::string> open(int inFd, int outFd,
                                                                    TerminalOptions options);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The size of the window, or nothing when the descriptor cannot tell.
  static std::expected<WindowSizeMsg, std::string> size(int fd);

  // A descriptor that becomes readable after each window resize.
  int resizeFd() const;
  // Empties what resizeFd() holds.
  void drainResize() const;

 private:
  Terminal() = default;
};

// Writes all of `bytes` to `fd`, retrying short writes.
bool writeAll(int fd, std::string_view bytes);

}  // namespace nemta::term
