// Background helper processes on Windows.
#ifdef _WIN32

#include <windows.h>

#include <thread>

#include "platform/process.hpp"

namespace nemta::platform {

namespace {

// The system folder's path and `program` under it; empty when unknown.
std::wstring underSystemFolder(std::wstring_view program) {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // On success the call returns the length without the terminator; with a too small buffer it
  // returns the size needed, and dir then holds no usable path.
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring path(dir, n);
  path += L'\\';
  path += program;
  return path;
}

}  // namespace

void loadLibrariesFromSystemOnly() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool startInBackground(std::wstring_view program, std::wstring_view arguments,
                       const std::wstring& environment) {
  const std::wstring path = underSystemFolder(program);
  if (path.empty()) return false;
  // CreateProcessW gets the path separately, so this quoted copy only serves as the program's
  // first argument; the space ends it before the caller's arguments.
  std::wstring commandLine = L"\"" + path + L"\" ";
  commandLine += arguments;
  // TRUE makes the NUL handle inheritable, which the child needs to use it for its standard
  // streams.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  // The call takes non-const buffers, hence the copy; an empty block becomes null, which means the
  // parent's environment.
  std::wstring env = environment;
  const BOOL ok = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                 env.empty() ? nullptr : env.data(), nullptr, &si, &pi);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) return false;
  CloseHandle(pi.hThread);
  // The detached thread owns the process handle until the child exits, so the caller never waits.
  std::thread([process = pi.hProcess] {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }).detach();
  return true;
}

}  // namespace nemta::platform

#endif
