// Raw mode and terminal modes, with restoration from signal handlers.
#include "term/tty.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace nemta::term {
namespace {

// What a signal handler needs to put the terminal back; plain data, set
// before the handlers are installed.
struct Saved {
  int fd = -1;     // the terminal's mode is set here
  int outFd = -1;  // and the leaving sequence written here
  termios mode{};
  char leave[160] = {};
  std::size_t leaveLen = 0;
  int winchPipe[2] = {-1, -1};
};
// One shared state for the process: a signal handler gets no object to work on, so open(), the
// handlers and the destructor all meet here, and one Terminal at a time can own it.
Saved saved;
std::atomic<bool> active{false};

constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction previous[sizeof kExitSignals / sizeof kExitSignals[0]];
struct sigaction previousWinch;

void restore() {
  // The exchange lets a single caller through: a signal that lands while the destructor is
  // restoring returns here at once, and the leaving sequence is not started a second time.
  if (!active.exchange(false)) return;
  // Only async-signal-safe calls from here on.
  std::size_t done = 0;
  while (done < saved.leaveLen) {
    ssize_t n = ::write(saved.outFd, saved.leave + done, saved.leaveLen - done);
    if (n < 0 && errno == EINTR) continue;
    // Giving up on the sequence still leads to the mode being put back below.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::tcsetattr(saved.fd, TCSAFLUSH, &saved.mode);
}

// The raised signal stays blocked while its own handler runs, then takes the default action on
// return, so the parent process sees a death by that signal.
void onExitSignal(int sig) {
  restore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void onResize(int) {
  // The handler may interrupt code that has yet to look at errno after a failed call.
  const int keep = errno;
  const char byte = 1;
  // When the pipe is full the byte is dropped, which loses nothing: the unread ones already make
  // the descriptor readable.
  [[maybe_unused]] ssize_t n = ::write(saved.winchPipe[1], &byte, 1);
  errno = keep;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // On false, part of the bytes may already have gone out.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::expected<WindowSizeMsg, std::string> Terminal::size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::unexpected(std::strerror(errno));
  return WindowSizeMsg{ws.ws_col, ws.ws_row};
}

std::expected<std::unique_ptr<Terminal>, std::string> Terminal::open(int inFd, int outFd,
                                                                     TerminalOptions options) {
  if (active.load()) return std::unexpected("терминал уже занят");
  termios mode{};
  if (::tcgetattr(inFd, &mode) != 0) {
    return std::unexpected(std::string("экрану чатов нужен терминал (") + std::strerror(errno) +
                           ")");
  }
  std::string enter;
  // Undoes `enter` in reverse, the alternate screen last; with every option on it comes to 47
  // bytes, and it must stay within the 160 of Saved::leave.
  std::string leave = "\x1b[0m";
  if (options.altScreen) enter += "\x1b[?1049h";
  enter += "\x1b[?25l\x1b[2 q";  // hidden; a steady caret when shown
  if (options.mouseCellMotion) {
    enter += "\x1b[?1002h\x1b[?1006h";
    leave += "\x1b[?1006l\x1b[?1002l";
  }
  enter += "\x1b[?2004h";
  leave += "\x1b[?2004l\x1b[0 q\x1b[?25h";
  if (options.altScreen) leave += "\x1b[?1049l";

  saved = Saved();
  saved.fd = inFd;
  saved.outFd = outFd;
  saved.mode = mode;
  std::memcpy(saved.leave, leave.data(), leave.size());
  saved.leaveLen = leave.size();
  // Non-blocking, so that onResize() cannot stall and drainResize() ends once the pipe is empty.
  if (::pipe2(saved.winchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected(std::string("не удалось подготовить терминал: ") + std::strerror(errno));
  }

  termios raw = mode;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without ISIG Ctrl+C arrives as byte 3 instead of raising SIGINT; without ICANON bytes come as
  // typed, not line by line.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(inFd, TCSAFLUSH, &raw) != 0) {
    ::close(saved.winchPipe[0]);
    ::close(saved.winchPipe[1]);
    return std::unexpected(std::string("не удалось перевести терминал в нужный режим: ") +
                           std::strerror(errno));
  }
  // Set once there is a mode to undo and before the handlers go in, since restore() does nothing
  // while this is false.
  active = true;

  struct sigaction sa {};
  sa.sa_handler = onExitSignal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) {
    ::sigaction(kExitSignals[i], &sa, &previous[i]);
  }
  struct sigaction winch {};
  winch.sa_handler = onResize;
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  ::sigaction(SIGWINCH, &winch, &previousWinch);

  writeAll(outFd, enter);
  return std::unique_ptr<Terminal>(new Terminal());
}

Terminal::~Terminal() {
  restore();
  // The handlers go back after restore(), so a signal during it still meets ours, and before the
  // pipe closes, so onResize() never writes to a closed descriptor.
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) {
    ::sigaction(kExitSignals[i], &previous[i], nullptr);
  }
  ::sigaction(SIGWINCH, &previousWinch, nullptr);
  ::close(saved.winchPipe[0]);
  ::close(saved.winchPipe[1]);
}

int Terminal::resizeFd() const {
  return saved.winchPipe[0];
}

void Terminal::drainResize() const {
  char buf[64];
  while (::read(saved.winchPipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace nemta::term
