// Standard streams on Windows: UTF-8 on the console, binary streams so a
// text leaves exactly as on other systems, and the console's code page
// put back at the end.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/console_io.hpp"

namespace nemta::platform {
namespace {

std::atomic<UINT> savedCodePage{0};

}  // namespace

void setUpConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  const UINT before = GetConsoleOutputCP();
  if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    savedCodePage = before;
    std::atexit(restoreConsole);
  }
}

void restoreConsole() {
  if (const UINT before = savedCodePage.exchange(0); before != 0) SetConsoleOutputCP(before);
}

bool isTerminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

}  // namespace nemta::platform

#endif
