// Standard streams on Windows: binary streams so a text leaves exactly as
// on other systems; each console stream with escape sequences turned on and
// tried, since a console may accept the mode and still print the bytes as
// text (wine's does; consoles before Windows 10 refuse the mode); console
// text as UTF-16 through WriteConsoleW, which shows every letter whatever
// the code page. All of it put back at the end.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/console_io.hpp"
#include "platform/wide.hpp"
#include "text/width.hpp"

namespace nemta::platform {
namespace {

struct Stream {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool console = false;
  DWORD mode = 0;  // before we changed it
  bool readsSequences = false;
};

std::mutex mu;  // guards what follows
std::array<Stream, 3> streams;
UINT savedCodePage = 0;
bool setUp = false;

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Writes a sequence that moves the cursor one cell and sees whether it
// moved there or the bytes were printed; the cells and cursor are put back.
// A console whose cursor cannot be read counts as one that shows them.
bool triedAndRead(HANDLE h) {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(h, &before)) return false;
  const COORD at = before.dwCursorPosition;
  const SHORT cells = static_cast<SHORT>(std::min<int>(8, before.dwSize.X - at.X));
  if (cells < 2) return false;
  std::array<CHAR_INFO, 8> saved{};
  SMALL_RECT region{at.X, at.Y, static_cast<SHORT>(at.X + cells - 1), at.Y};
  const bool haveCells = ReadConsoleOutputW(h, saved.data(), {cells, 1}, {0, 0}, &region);
  // Backwards from inside the row, forwards from its first cell.
  const bool back = at.X > 0;
  const wchar_t* probe = back ? L"\x1b[D" : L"\x1b[C";
  DWORD written = 0;
  WriteConsoleW(h, probe, 3, &written, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  const bool readable = GetConsoleScreenBufferInfo(h, &after);
  if (haveCells) WriteConsoleOutputW(h, saved.data(), {cells, 1}, {0, 0}, &region);
  SetConsoleCursorPosition(h, at);
  if (!readable || after.dwCursorPosition.Y != at.Y) return false;
  return after.dwCursorPosition.X == (back ? at.X - 1 : at.X + 1);
}

// NEMTA_CONSOLE names the answer; anything else leaves it to the try.
int forced() {
  const std::string v = envUtf8(L"NEMTA_CONSOLE");
  if (v == "vt") return 1;
  if (v == "cells") return 0;
  return -1;
}

bool writeConsole(HANDLE h, std::wstring_view w) {
  while (!w.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(w.size(), 1 << 15));
    if (!WriteConsoleW(h, w.data(), want, &n, nullptr) || n == 0) return false;
    w.remove_prefix(n);
  }
  return true;
}

}  // namespace

void setUpConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  std::lock_guard lock(mu);
  const int force = forced();
  int tried = -1;  // both streams are normally the one console: tried once
  for (int fd : {1, 2}) {
    Stream& s = streams[fd];
    s.handle = handleOf(fd);
    if (!GetConsoleMode(s.handle, &s.mode)) continue;
    s.console = true;
    const DWORD wanted = s.mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                         ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (!SetConsoleMode(s.handle, wanted)) {
      s.readsSequences = force == 1;
      continue;
    }
    if (force >= 0) {
      s.readsSequences = force == 1;
    } else {
      if (tried < 0) tried = triedAndRead(s.handle) ? 1 : 0;
      s.readsSequences = tried == 1;
    }
  }
  const UINT before = GetConsoleOutputCP();
  if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) savedCodePage = before;
  if (!setUp) {
    setUp = true;
    std::atexit(restoreConsole);
  }
}

void restoreConsole() {
  std::lock_guard lock(mu);
  for (Stream& s : streams) {
    if (s.console) SetConsoleMode(s.handle, s.mode);
  }
  if (savedCodePage != 0) SetConsoleOutputCP(savedCodePage);
  savedCodePage = 0;
}

bool isTerminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handleOf(fd), &mode) != 0;
}

bool terminalReadsSequences(int fd) {
  std::lock_guard lock(mu);
  return fd >= 0 && fd < static_cast<int>(streams.size()) && streams[fd].console &&
         streams[fd].readsSequences;
}

void writeText(int fd, std::string_view utf8) {
  std::FILE* to = fd == 2 ? stderr : stdout;
  std::fflush(to);  // what went out through the C runtime before stays before
  bool console = false, reads = false;
  {
    std::lock_guard lock(mu);
    if (fd == 1 || fd == 2) {
      console = streams[fd].console;
      reads = streams[fd].readsSequences;
    }
  }
  if (!console) {
    std::fwrite(utf8.data(), 1, utf8.size(), to);
    std::fflush(to);
    return;
  }
  writeConsole(handleOf(fd), toWide(reads ? std::string(utf8) : text::withoutEscapes(utf8)));
}

namespace {

std::string_view interruptText;

// Runs on a thread of its own; FALSE hands the event on to the default
// handler, which ends the process.
BOOL WINAPI onInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    DWORD n = 0;
    WriteFile(handleOf(1), interruptText.data(), static_cast<DWORD>(interruptText.size()), &n,
              nullptr);
  }
  return FALSE;
}

}  // namespace

InterruptText::InterruptText(std::string_view text) {
  interruptText = text;
  SetConsoleCtrlHandler(onInterrupt, TRUE);
}

InterruptText::~InterruptText() {
  SetConsoleCtrlHandler(onInterrupt, FALSE);
}

namespace {

// Whether Explorer started us (a double-click, the Start menu, Win+R).
// Under wine, started from a shell, the parent is not Explorer, and the
// terminal stays when the program ends.
bool startedByExplorer() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const std::unique_ptr<void, decltype(&CloseHandle)> closed(snapshot, &CloseHandle);
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  std::wstring parentName;
  for (int pass = 0; pass < 2; ++pass) {
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snapshot, &e); more; more = Process32NextW(snapshot, &e)) {
      if (pass == 0 && e.th32ProcessID == self) parent = e.th32ParentProcessID;
      if (pass == 1 && parent != 0 && e.th32ProcessID == parent) parentName = e.szExeFile;
    }
  }
  return _wcsicmp(parentName.c_str(), L"explorer.exe") == 0;
}

}  // namespace

bool hasJobControl() {
  return false;
}

bool consoleKeepsAltEnter() {
  return true;
}

bool consoleClosesAtExit() {
  // A console made for us alone, its input the keyboard.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1 && isTerminal(0) && startedByExplorer();
}

void waitForKey() {
  HANDLE in = handleOf(0);
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD r{};
    DWORD n = 0;
    if (!ReadConsoleInputW(in, &r, 1, &n) || n == 0) return;
    if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) return;
  }
}

std::string_view helpSwitch() {
  return "/?";
}

}  // namespace nemta::platform

#endif
