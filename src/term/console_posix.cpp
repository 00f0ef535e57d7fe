// The console on POSIX systems: the terminal in raw mode with its modes,
// restored on every way out. SIGTERM, SIGHUP and SIGINT from outside end the
// loop as quitting does, so what was typed is saved on the way out; their
// handler only flags and wakes the poll, and a second one (or SIGQUIT)
// restores at once and lets the signal end the process. Resizes come
// through SIGWINCH; one self-pipe carries both, and one poll waits on input,
// the waker and that pipe. SIGTSTP from outside asks the loop to suspend,
// which stops the process with the terminal put back and takes the terminal
// again when it is continued. While the terminal is handed to another
// program, Ctrl+C and Ctrl+\ are that program's and a stop takes this
// process along, as the shell's job.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "term/console.hpp"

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
Saved saved;
std::atomic<bool> active{false};
// What taking the terminal again after a stop needs; not for handlers.
struct Taken {
  termios raw{};
  std::string enter;
};
Taken taken;

constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction previous[sizeof kExitSignals / sizeof kExitSignals[0]];
// The signal that asked the loop to end; 0 until one does.
std::atomic<int> endSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> suspendAsked{false};
std::atomic<bool> handedOver{false};
struct sigaction previousStop;
struct sigaction previousWinch;

void restore() {
  if (!active.exchange(false)) return;
  // Only async-signal-safe calls from here on.
  std::size_t done = 0;
  while (done < saved.leaveLen) {
    ssize_t n = ::write(saved.outFd, saved.leave + done, saved.leaveLen - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::tcsetattr(saved.fd, TCSAFLUSH, &saved.mode);
}

void onExitSignal(int sig) {
  restore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void wakePoll() {
  const int keep = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(saved.winchPipe[1], &byte, 1);
  errno = keep;
}

void onResize(int) {
  wakePoll();
}

void onEndSignal(int sig) {
  // From the keyboard while the terminal is another program's: its keys.
  if (handedOver.load() && (sig == SIGINT || sig == SIGQUIT)) return;
  if (sig == SIGQUIT || endSignal.exchange(sig) != 0) return onExitSignal(sig);
  wakePoll();
}

void onStopSignal(int) {
  suspendAsked = true;
  wakePoll();
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void drain(int fd) {
  char buf[256];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

const struct sigaction& stopAction() {
  static const struct sigaction stop = [] {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return sa;
  }();
  return stop;
}

// Raw mode, the modes and the handlers; undone by leaveTerminal().
std::expected<void, std::string> enterTerminal(int inFd, int outFd, TerminalOptions options) {
  if (active.load()) return std::unexpected("терминал уже занят");
  // Output into a file would get the screen's sequences and leave the
  // terminal blank; a terminal without cursor moves cannot show it.
  termios mode{};
  if (!::isatty(outFd) || ::tcgetattr(inFd, &mode) != 0) {
    return std::unexpected("экрану чатов нужен терминал: ввод и вывод не перенаправляются");
  }
  if (const char* term = std::getenv("TERM"); term != nullptr && std::string_view(term) == "dumb") {
    return std::unexpected("экрану чатов нужен терминал с управлением курсором, а TERM=dumb");
  }
  auto [enter, leave] = modeSequences(options);

  saved = Saved();
  saved.fd = inFd;
  saved.outFd = outFd;
  saved.mode = mode;
  std::memcpy(saved.leave, leave.data(), leave.size());
  saved.leaveLen = leave.size();
  if (::pipe2(saved.winchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected(std::string("не удалось подготовить терминал: ") + std::strerror(errno));
  }

  termios raw = mode;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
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
  active = true;
  taken.raw = raw;
  taken.enter = enter;

  endSignal = 0;
  suspendAsked = false;
  struct sigaction sa {};
  sa.sa_handler = onEndSignal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) {
    ::sigaction(kExitSignals[i], &sa, &previous[i]);
  }
  struct sigaction winch {};
  winch.sa_handler = onResize;
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  ::sigaction(SIGWINCH, &winch, &previousWinch);
  ::sigaction(SIGTSTP, &stopAction(), &previousStop);

  writeAll(outFd, enter);
  return {};
}

// After restore(): raw mode and the modes again.
void takeAgain() {
  ::tcsetattr(saved.fd, TCSAFLUSH, &taken.raw);
  active = true;
  writeAll(saved.outFd, taken.enter);
}

void leaveTerminal() {
  restore();
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) {
    ::sigaction(kExitSignals[i], &previous[i], nullptr);
  }
  ::sigaction(SIGWINCH, &previousWinch, nullptr);
  ::sigaction(SIGTSTP, &previousStop, nullptr);
  ::close(saved.winchPipe[0]);
  ::close(saved.winchPipe[1]);
}

}  // namespace

struct Waker::Native {
  int pipe[2] = {-1, -1};
};

Waker::Waker() : native_(std::make_unique<Native>()) {
  [[maybe_unused]] int rc = ::pipe2(native_->pipe, O_CLOEXEC | O_NONBLOCK);
}

Waker::~Waker() {
  for (int fd : native_->pipe) {
    if (fd >= 0) ::close(fd);
  }
}

void Waker::wake() {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(native_->pipe[1], &byte, 1);
}

void Waker::clear() {
  drain(native_->pipe[0]);
}

struct Console::Impl {
  LoopOptions options;
  std::shared_ptr<Waker> waker;
  bool terminal = false;
  int inFlags = 0;
  bool inputOpen = true;
  bool released = false;
};

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::unique_ptr<Console>, std::string> Console::open(const LoopOptions& options,
                                                                   std::shared_ptr<Waker> waker) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->waker = std::move(waker);
  if (options.terminal) {
    if (auto r = enterTerminal(options.inFd, options.outFd, options.modes); !r) {
      return std::unexpected(r.error());
    }
    impl->terminal = true;
  }
  impl->inFlags = ::fcntl(options.inFd, F_GETFL);
  ::fcntl(options.inFd, F_SETFL, impl->inFlags | O_NONBLOCK);
  return std::unique_ptr<Console>(new Console(std::move(impl)));
}

Console::~Console() {
  ::fcntl(impl_->options.inFd, F_SETFL, impl_->inFlags);
  if (impl_->terminal) leaveTerminal();
}

WindowSizeMsg Console::size() const {
  winsize ws{};
  if (!impl_->terminal || ::ioctl(impl_->options.outFd, TIOCGWINSZ, &ws) != 0) {
    return impl_->options.fixedSize;
  }
  return WindowSizeMsg{ws.ws_col, ws.ws_row};
}

std::expected<Console::Ready, std::string> Console::wait(std::chrono::milliseconds timeout) {
  const bool watchInput = impl_->inputOpen && !impl_->released;
  pollfd fds[3] = {{watchInput ? impl_->options.inFd : -1, POLLIN, 0},
                   {impl_->waker->native().pipe[0], POLLIN, 0},
                   {impl_->terminal ? saved.winchPipe[0] : -1, POLLIN, 0}};
  const int ms =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
  Ready ready;
  if (::poll(fds, 3, ms) < 0) {
    if (errno == EINTR) return ready;
    return std::unexpected(std::string("ошибка ожидания ввода: ") + std::strerror(errno));
  }
  ready.input = fds[0].revents & (POLLIN | POLLHUP | POLLERR);
  ready.woken = fds[1].revents & POLLIN;
  if (fds[2].revents & POLLIN) {
    drain(saved.winchPipe[0]);
    ready.resized = true;
  }
  ready.closed = impl_->terminal && endSignal.load() != 0;
  ready.suspend = impl_->terminal && suspendAsked.exchange(false);
  return ready;
}

Console::Read Console::read(std::string& bytes) {
  char buf[4096];
  const ssize_t n = ::read(impl_->options.inFd, buf, sizeof buf);
  if (n > 0) {
    bytes.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    impl_->inputOpen = false;  // input closed: the loop goes on with timers and deliveries
  }
  return {impl_->inputOpen, false};
}

void Console::write(std::string_view bytes) {
  writeAll(impl_->options.outFd, bytes);
}

bool Console::canSuspend() const {
  return impl_->terminal;
}

void Console::suspend() {
  if (!impl_->terminal) return;
  restore();
  // The whole process group stops, as vim and less do: under a wrapper
  // script the script and what it started stop too, so the shell sees its
  // job stopped and gets the terminal back; `fg` continues them all. This
  // call returns once we are continued.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  // A group that leads its session (started by a terminal emulator or
  // under setsid) has no shell above it and drops SIGTSTP: SIGSTOP stops
  // it all the same.
  ::kill(0, ::getpgrp() == ::getsid(0) ? SIGSTOP : SIGTSTP);
  ::sigaction(SIGTSTP, &stopAction(), nullptr);
  suspendAsked = false;
  takeAgain();
}

void Console::release() {
  if (impl_->released) return;
  impl_->released = true;
  if (!impl_->terminal) return;
  handedOver = true;
  restore();
  // The descriptor's blocking is shared with whoever reads the terminal now.
  ::fcntl(impl_->options.inFd, F_SETFL, impl_->inFlags);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
}

void Console::retake() {
  if (!impl_->released) return;
  impl_->released = false;
  if (!impl_->terminal) return;
  ::sigaction(SIGTSTP, &stopAction(), nullptr);
  suspendAsked = false;
  ::fcntl(impl_->options.inFd, F_SETFL, impl_->inFlags | O_NONBLOCK);
  takeAgain();
  handedOver = false;
}

void endAsSignalled() {
  if (const int sig = endSignal.load()) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
}

CellScreen* Console::cells() {
  return nullptr;  // every POSIX terminal reads escape sequences
}

}  // namespace nemta::term
