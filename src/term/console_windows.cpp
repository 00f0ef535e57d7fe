// The console on Windows: UTF-8 code pages; output with VT processing (the
// same sequences as on POSIX terminals) where the console reads them, else
// frames as console cells in a screen buffer of our own (cells.hpp), which
// leaves the user's buffer and scroll-back untouched; input read as
// console input records and turned into VT bytes (console_keys);
// window-size records, or a size seen to change while waiting, as resizes;
// and one WaitForMultipleObjects on input, the waker and the console's
// closing. The active buffer, modes and code pages are put back on every
// way out the process has: the destructor, and the close, logoff and
// shutdown events, which end the loop as if the user quit.
#ifdef _WIN32

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/console_io.hpp"
#include "style/symbols.hpp"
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
// Set while the console is another program's (the user's editor): Ctrl+C
// and Ctrl+Break are its keys, not this program's end.
std::atomic<bool> handedOver{false};

BOOL WINAPI onControl(DWORD type) {
  HANDLE event = closeEvent.load();
  if (event == nullptr) return FALSE;
  if (handedOver.load() && (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT)) return TRUE;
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

// Some consoles send no window-size record for a buffer whose window
// changes (some not in an alternate buffer): the wait looks this often.
constexpr DWORD kSizeCheckMs = 500;

// Frames as cells, in a screen buffer the program made and shows.
// Wine's console draws each cell's character onto the terminal it runs
// in; its ntdll says whose it is.
bool wineConsole() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class ConsoleCells : public CellScreen {
 public:
  ConsoleCells(HANDLE buffer, WORD plain) : buffer_(buffer), plain_(plain) {}

  std::uint16_t plainAttributes() const override { return plain_; }
  bool drawsEveryCell() const override { return wine_; }

  void put(int row, int col, std::span<const ConsoleCell> cells) override {
    if (cells.empty()) return;
    chars_.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      chars_[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].ch);
      chars_[i].Attributes = cells[i].attributes;
    }
    const auto n = static_cast<SHORT>(cells.size());
    SMALL_RECT region{static_cast<SHORT>(left + col), static_cast<SHORT>(top + row),
                      static_cast<SHORT>(left + col + n - 1), static_cast<SHORT>(top + row)};
    WriteConsoleOutputW(buffer_, chars_.data(), {n, 1}, {0, 0}, &region);
  }

  void caret(int row, int col) override {
    CONSOLE_CURSOR_INFO info{25, row >= 0};
    if (row >= 0) {
      SetConsoleCursorPosition(buffer_,
                               {static_cast<SHORT>(left + col), static_cast<SHORT>(top + row)});
    }
    SetConsoleCursorInfo(buffer_, &info);
  }

  // Where the window starts in the buffer.
  int left = 0, top = 0;

 private:
  HANDLE buffer_;
  WORD plain_;
  const bool wine_ = wineConsole();
  std::vector<CHAR_INFO> chars_;
};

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
  bool released = false;
  std::string enter;  // written at the start where output is VT sequences
  // What the console had before: put back at the end.
  DWORD inMode = 0;
  DWORD outMode = 0;
  UINT inCodePage = 0;
  UINT outCodePage = 0;
  std::string leave;
  HANDLE closing = nullptr;
  RecordTranslator translator;
  std::shared_ptr<PipeReader> pipe;
  // Cell output: the buffer shown instead of the user's, and its screen.
  HANDLE cellBuffer = INVALID_HANDLE_VALUE;
  std::unique_ptr<ConsoleCells> cells;
  WindowSizeMsg known{};  // the size last given to the loop

  // Shows the user's buffer again. Ours is blanked first: wine's console
  // does not redraw the buffer shown again, and the last frame would stay
  // around the prompt (or under the program the console is handed to).
  void showUsersBuffer() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(cellBuffer, &info)) {
      const DWORD all = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
      DWORD n = 0;
      FillConsoleOutputAttribute(cellBuffer, cells->plainAttributes(), all, {0, 0}, &n);
      FillConsoleOutputCharacterW(cellBuffer, L' ', all, {0, 0}, &n);
    }
    SetConsoleActiveScreenBuffer(out);
  }

  // The console as it was before: the user's buffer, modes and code pages.
  void giveBack() {
    if (cells) showUsersBuffer();
    writeAll(out, leave);
    SetConsoleMode(in, inMode);
    SetConsoleMode(out, outMode);
    SetConsoleCP(inCodePage);
    SetConsoleOutputCP(outCodePage);
  }

  ~Impl() {
    // Released, the console is given back already and the editor's now.
    if (terminal && !released) giveBack();
    if (cells) CloseHandle(cellBuffer);
    if (terminal) {
      closeEvent = nullptr;
      SetConsoleCtrlHandler(onControl, FALSE);
      CloseHandle(closing);
    }
  }
};

namespace {

// Shows a screen buffer of our own for cell output, its window's size and
// the console's colours; an error text when the console gives none.
std::optional<std::string> openCells(Console::Impl& impl) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(impl.out, &info)) return "экрану чатов нужна консоль";
  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return "не удалось открыть экран консоли";
  SetConsoleMode(buffer, ENABLE_PROCESSED_OUTPUT);  // a bell still rings
  impl.cellBuffer = buffer;
  impl.cells = std::make_unique<ConsoleCells>(buffer, info.wAttributes);
  if (!SetConsoleActiveScreenBuffer(buffer)) {
    impl.cells.reset();
    CloseHandle(buffer);
    impl.cellBuffer = INVALID_HANDLE_VALUE;
    return "не удалось открыть экран консоли";
  }
  // A cell holds one UTF-16 unit: the screen's emoji marks take stand-ins.
  style::useStandInSymbols(true);
  return std::nullopt;
}

// The window's size; for cell output the buffer is kept to the window, so
// nothing scrolls and the window starts at the buffer's corner.
WindowSizeMsg windowSize(Console::Impl& impl) {
  const HANDLE shown = impl.cells ? impl.cellBuffer : impl.out;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!impl.terminal || !GetConsoleScreenBufferInfo(shown, &info)) return impl.options.fixedSize;
  const SHORT w = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  const SHORT h = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  if (impl.cells) {
    if (info.dwSize.X != w || info.dwSize.Y != h) {
      SetConsoleScreenBufferSize(shown, {w, h});
      if (GetConsoleScreenBufferInfo(shown, &info)) {
        impl.cells->left = info.srWindow.Left;
        impl.cells->top = info.srWindow.Top;
      }
    } else {
      impl.cells->left = info.srWindow.Left;
      impl.cells->top = info.srWindow.Top;
    }
  }
  return WindowSizeMsg{w, h};
}

// Input as records (VT input where the console sends it) and UTF-8 both
// ways; VT output where frames are not cells.
void takeModes(Console::Impl& impl) {
  if (!impl.cells) SetConsoleMode(impl.out, kOutputMode);
  // Consoles that cannot send VT input give key records alone; both work.
  if (!SetConsoleMode(impl.in, kInputMode | ENABLE_VIRTUAL_TERMINAL_INPUT)) {
    SetConsoleMode(impl.in, kInputMode);
  }
  SetConsoleCP(CP_UTF8);
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace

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
  const bool vt =
      platform::terminalReadsSequences(options.outFd) && SetConsoleMode(impl->out, kOutputMode);
  if (!vt) {
    if (auto failed = openCells(*impl)) return std::unexpected(*failed);
  }
  takeModes(*impl);

  impl->closing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  closeEvent = impl->closing;
  SetConsoleCtrlHandler(onControl, TRUE);
  impl->terminal = true;
  if (!vt) return std::unique_ptr<Console>(new Console(std::move(impl)));

  auto [enter, leave] = modeSequences(options.modes);
  impl->enter = std::move(enter);
  impl->leave = std::move(leave);
  writeAll(impl->out, impl->enter);
  return std::unique_ptr<Console>(new Console(std::move(impl)));
}

WindowSizeMsg Console::size() const {
  const WindowSizeMsg now = windowSize(*impl_);
  impl_->known = now;
  return now;
}

std::expected<Console::Ready, std::string> Console::wait(std::chrono::milliseconds timeout) {
  HANDLE handles[3];
  int inputAt = -1, closeAt = -1;
  DWORD count = 0;
  if (impl_->inputOpen && !impl_->released) {
    inputAt = static_cast<int>(count);
    handles[count++] = impl_->terminal ? impl_->in : impl_->pipe->ready;
  }
  const int wakeAt = static_cast<int>(count);
  handles[count++] = impl_->waker->native().event;
  if (impl_->closing != nullptr) {
    closeAt = static_cast<int>(count);
    handles[count++] = impl_->closing;
  }
  Ready ready;
  // With a console, the wait is cut into slices that look at the size.
  const auto due = std::chrono::steady_clock::now() + timeout;
  DWORD r = WAIT_TIMEOUT;
  for (;;) {
    DWORD ms = INFINITE;
    if (timeout.count() >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      ms = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 1 << 30));
    }
    // While released the size is looked at again on retaking.
    const bool sliced = impl_->terminal && !impl_->released && ms > kSizeCheckMs;
    r = WaitForMultipleObjects(count, handles, FALSE, sliced ? kSizeCheckMs : ms);
    if (r != WAIT_TIMEOUT) break;
    if (impl_->terminal && !(windowSize(*impl_) == impl_->known)) {
      ready.resized = true;
      return ready;
    }
    if (!sliced) break;
  }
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

void endAsSignalled() {}

// Ctrl+Z is no suspend key on Windows: a console program cannot be stopped
// and taken up again by its shell.
bool Console::canSuspend() const {
  return false;
}

void Console::suspend() {}

void Console::release() {
  if (impl_->released) return;
  impl_->released = true;
  if (!impl_->terminal) return;
  handedOver = true;
  impl_->giveBack();
}

void Console::retake() {
  if (!impl_->released) return;
  impl_->released = false;
  if (!impl_->terminal) return;
  takeModes(*impl_);
  if (impl_->cells) SetConsoleActiveScreenBuffer(impl_->cellBuffer);
  writeAll(impl_->out, impl_->enter);
  impl_->translator = RecordTranslator();  // a key held across the handover
  handedOver = false;
}

namespace {

// A paste is gathered while its reads come this close together, for no
// longer than this, and up to this many key records (the input parser keeps
// 1 MiB of a paste).
constexpr DWORD kPasteGapMs = 30;
constexpr auto kLongestPaste = std::chrono::seconds(2);
constexpr std::size_t kMostPastedKeys = 2 * 1024 * 1024;

KeyRecord keyOf(const KEY_EVENT_RECORD& k) {
  return {k.bKeyDown != FALSE, k.wRepeatCount, k.wVirtualKeyCode,
          static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState};
}

std::vector<KeyRecord> keysOf(const std::vector<INPUT_RECORD>& records) {
  std::vector<KeyRecord> keys;
  for (const INPUT_RECORD& r : records) {
    if (r.EventType == KEY_EVENT) keys.push_back(keyOf(r.Event.KeyEvent));
  }
  return keys;
}

// What the console holds now, up to 128 records; false when it cannot be
// read.
bool readQueue(HANDLE in, std::vector<INPUT_RECORD>& records) {
  DWORD pending = 0;
  if (!GetNumberOfConsoleInputEvents(in, &pending) || pending == 0) return true;
  records.resize(std::min<DWORD>(pending, 128));
  DWORD got = 0;
  if (!ReadConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &got)) {
    records.clear();
    return false;
  }
  records.resize(got);
  return true;
}

void translate(Console::Impl& impl, const std::vector<INPUT_RECORD>& records, std::string& bytes,
               Console::Read& result) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  bool haveInfo = false;
  for (const INPUT_RECORD& r : records) {
    if (r.EventType == KEY_EVENT) {
      impl.translator.key(keyOf(r.Event.KeyEvent), bytes);
    } else if (r.EventType == MOUSE_EVENT) {
      const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
      if (!haveInfo) {
        haveInfo = GetConsoleScreenBufferInfo(impl.cells ? impl.cellBuffer : impl.out, &info);
      }
      impl.translator.mouse(
          {m.dwMousePosition.X - info.srWindow.Left, m.dwMousePosition.Y - info.srWindow.Top,
           m.dwButtonState, m.dwControlKeyState, m.dwEventFlags},
          bytes);
    } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      result.resized = true;
    }
  }
}

}  // namespace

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

  // One read of the queue, its key records kept aside: a read that looks
  // pasted is taken whole as one paste, with what follows it at once.
  std::vector<INPUT_RECORD> records;
  if (!readQueue(impl_->in, records)) {
    impl_->inputOpen = false;
    result.open = false;
    return result;
  }
  std::vector<KeyRecord> keys = keysOf(records);
  if (!keys.empty() && looksPasted(keys)) {
    // A paste too long for one read arrives in several, moments apart;
    // Enter inside it is a line break, and the limit counts it whole.
    std::vector<INPUT_RECORD> more;
    const auto until = std::chrono::steady_clock::now() + kLongestPaste;
    while (keys.size() < kMostPastedKeys && std::chrono::steady_clock::now() < until &&
           WaitForSingleObject(impl_->in, kPasteGapMs) == WAIT_OBJECT_0) {
      more.clear();
      if (!readQueue(impl_->in, more)) break;
      std::vector<KeyRecord> next = keysOf(more);
      if (!typesOnly(next)) break;  // a key of its own: the paste has ended
      keys.insert(keys.end(), next.begin(), next.end());
      more.clear();
    }
    bytes += "\x1b[200~" + pastedText(keys) + "\x1b[201~";
    translate(*impl_, more, bytes, result);
    return result;
  }
  translate(*impl_, records, bytes, result);
  return result;
}

void Console::write(std::string_view bytes) {
  if (impl_->cells) {
    // Cell output has no sequences to send (links, clipboard, terminal
    // notifications); a bell still rings.
    if (bytes.find('\a') != std::string_view::npos) {
      DWORD n = 0;
      WriteConsoleW(impl_->cellBuffer, L"\a", 1, &n, nullptr);
    }
    return;
  }
  writeAll(impl_->out, bytes);
}

CellScreen* Console::cells() {
  return impl_->cells.get();
}

}  // namespace nemta::term

#endif
