// The console on Windows: UTF-8 code pages, output with VT processing (the
// same sequences as on POSIX terminals), input read as console input
// records and turned into VT bytes (console_keys), window-size records as
// resizes, and one WaitForMultipleObjects on input, the waker and the
// console's closing. Modes and code pages are put back on every way out
// the process has: the destructor, and the close, logoff and shutdown
// events, which end the loop as if the user quit.
#ifdef _WIN32

#include <io.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "term/console.hpp"
#include "term/console_keys.hpp"

namespace nemta::term {
namespace {

constexpr DWORD kOutputMode =
    ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
// Without ENABLE_PROCESSED_INPUT Ctrl+C is a key like any other; without
// quick edit a click is the program's, not a selection.
constexpr DWORD kInputMode = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;

// Set while a console is taken over; the control handler signals it.
std::atomic<HANDLE> closeEvent{nullptr};

BOOL WINAPI onControl(DWORD type) {
  HANDLE event = closeEvent.load();
  if (event == nullptr) return FALSE;
  SetEvent(event);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // Returning lets the system end the process at once; the loop's normal
    // ending ends it first, within the few seconds the system allows.
    Sleep(5000);
  }
  return TRUE;
}

bool writeAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(h, bytes.data(), want, &n, nullptr) || n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

// Input from a pipe (tests): a pipe cannot be waited on, so a thread reads
// it and signals what it got. It outlives the console when the pipe stays
// open, and ends when the pipe closes.
struct PipeReader {
  std::mutex mu;
  std::string data;
  bool ended = false;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~PipeReader() { CloseHandle(ready); }
};

void readPipe(std::shared_ptr<PipeReader> reader, HANDLE pipe) {
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    const bool ok = ReadFile(pipe, buf, sizeof buf, &n, nullptr);
    std::lock_guard lock(reader->mu);
    if (!ok || n == 0) {
      reader->ended = true;
      SetEvent(reader->ready);
      return;
    }
    reader->data.append(buf, n);
    SetEvent(reader->ready);
  }
}

}  // namespace

struct Waker::Native {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

Waker::Waker() : native_(std::make_unique<Native>()) {}

Waker::~Waker() {
  CloseHandle(native_->event);
}

void Waker::wake() {
  SetEvent(native_->event);
}

void Waker::clear() {
  ResetEvent(native_->event);
}

struct Console::Impl {
  LoopOptions options;
  std::shared_ptr<Waker> waker;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool terminal = false;
  bool inputOpen = true;
  // What the console had before: put back at the end.
  DWORD inMode = 0;
  DWORD outMode = 0;
  UINT inCodePage = 0;
  UINT outCodePage = 0;
  std::string leave;
  HANDLE closing = nullptr;
  RecordTranslator translator;
  std::shared_ptr<PipeReader> pipe;

  ~Impl() {
    if (terminal) {
      writeAll(out, leave);
      SetConsoleMode(in, inMode);
      SetConsoleMode(out, outMode);
      SetConsoleCP(inCodePage);
      SetConsoleOutputCP(outCodePage);
      closeEvent = nullptr;
      SetConsoleCtrlHandler(onControl, FALSE);
      CloseHandle(closing);
    }
  }
};

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Console::~Console() = default;

std::expected<std::unique_ptr<Console>, std::string> Console::open(const LoopOptions& options,
                                                                   std::shared_ptr<Waker> waker) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->waker = std::move(waker);
  impl->in = reinterpret_cast<HANDLE>(_get_osfhandle(options.inFd));
  impl->out = reinterpret_cast<HANDLE>(_get_osfhandle(options.outFd));
  if (!options.terminal) {
    impl->pipe = std::make_shared<PipeReader>();
    std::thread(readPipe, impl->pipe, impl->in).detach();
    return std::unique_ptr<Console>(new Console(std::move(impl)));
  }

  if (closeEvent.load() != nullptr) return std::unexpected("терминал уже занят");
  if (!GetConsoleMode(impl->in, &impl->inMode) || !GetConsoleMode(impl->out, &impl->outMode)) {
    return std::unexpected("экрану чатов нужна консоль");
  }
  impl->inCodePage = GetConsoleCP();
  impl->outCodePage = GetConsoleOutputCP();
  if (!SetConsoleMode(impl->out, kOutputMode)) {
    return std::unexpected(
        "консоль не понимает управляющие последовательности (нужна Windows 10 или новее)");
  }
  // Consoles that cannot send VT input give key records alone; both work.
  if (!SetConsoleMode(impl->in, kInputMode | ENABLE_VIRTUAL_TERMINAL_INPUT)) {
    SetConsoleMode(impl->in, kInputMode);
  }
  SetConsoleCP(CP_UTF8);
  SetConsoleOutputCP(CP_UTF8);

  std::string enter;
  impl->leave = "\x1b[0m";
  if (options.modes.altScreen) enter += "\x1b[?1049h";
  enter += "\x1b[?25l\x1b[2 q";  // hidden; a steady caret when shown
  if (options.modes.mouseCellMotion) {
    enter += "\x1b[?1002h\x1b[?1006h";
    impl->leave += "\x1b[?1006l\x1b[?1002l";
  }
  enter += "\x1b[?2004h";
  impl->leave += "\x1b[?2004l\x1b[0 q\x1b[?25h";
  if (options.modes.altScreen) impl->leave += "\x1b[?1049l";

  impl->closing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  closeEvent = impl->closing;
  SetConsoleCtrlHandler(onControl, TRUE);
  impl->terminal = true;
  writeAll(impl->out, enter);
  return std::unique_ptr<Console>(new Console(std::move(impl)));
}

WindowSizeMsg Console::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!impl_->terminal || !GetConsoleScreenBufferInfo(impl_->out, &info)) {
    return impl_->options.fixedSize;
  }
  return WindowSizeMsg{info.srWindow.Right - info.srWindow.Left + 1,
                       info.srWindow.Bottom - info.srWindow.Top + 1};
}

std::expected<Console::Ready, std::string> Console::wait(std::chrono::milliseconds timeout) {
  HANDLE handles[3];
  int inputAt = -1, closeAt = -1;
  DWORD count = 0;
  if (impl_->inputOpen) {
    inputAt = static_cast<int>(count);
    handles[count++] = impl_->terminal ? impl_->in : impl_->pipe->ready;
  }
  const int wakeAt = static_cast<int>(count);
  handles[count++] = impl_->waker->native().event;
  if (impl_->closing != nullptr) {
    closeAt = static_cast<int>(count);
    handles[count++] = impl_->closing;
  }
  const DWORD ms = timeout.count() < 0
                       ? INFINITE
                       : static_cast<DWORD>(std::min<long long>(timeout.count(), 1 << 30));
  const DWORD r = WaitForMultipleObjects(count, handles, FALSE, ms);
  Ready ready;
  if (r == WAIT_TIMEOUT) return ready;
  if (r == WAIT_FAILED || r >= WAIT_OBJECT_0 + count) {
    return std::unexpected("ошибка ожидания ввода (" + std::to_string(GetLastError()) + ")");
  }
  const int which = static_cast<int>(r - WAIT_OBJECT_0);
  ready.input = which == inputAt;
  ready.woken = which == wakeAt;
  ready.closed = which == closeAt;
  return ready;
}

Console::Read Console::read(std::string& bytes) {
  Read result;
  if (!impl_->terminal) {
    std::lock_guard lock(impl_->pipe->mu);
    bytes += impl_->pipe->data;
    impl_->pipe->data.clear();
    if (impl_->pipe->ended) {
      impl_->inputOpen = false;
    } else {
      ResetEvent(impl_->pipe->ready);
    }
    result.open = impl_->inputOpen;
    return result;
  }

  DWORD pending = 0;
  if (!GetNumberOfConsoleInputEvents(impl_->in, &pending) || pending == 0) return result;
  INPUT_RECORD records[128];
  DWORD got = 0;
  if (!ReadConsoleInputW(impl_->in, records, std::min<DWORD>(pending, 128), &got)) {
    impl_->inputOpen = false;
    result.open = false;
    return result;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  bool haveInfo = false;
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      impl_->translator.key({k.bKeyDown != FALSE, k.wRepeatCount, k.wVirtualKeyCode,
                             static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState},
                            bytes);
    } else if (r.EventType == MOUSE_EVENT) {
      const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
      if (!haveInfo) haveInfo = GetConsoleScreenBufferInfo(impl_->out, &info);
      impl_->translator.mouse(
          {m.dwMousePosition.X - info.srWindow.Left, m.dwMousePosition.Y - info.srWindow.Top,
           m.dwButtonState, m.dwControlKeyState, m.dwEventFlags},
          bytes);
    } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      result.resized = true;
    }
  }
  return result;
}

void Console::write(std::string_view bytes) {
  writeAll(impl_->out, bytes);
}

}  // namespace nemta::term

#endif
