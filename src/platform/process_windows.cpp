// Background helper processes on Windows.
#ifdef _WIN32

#include <windows.h>

#include <thread>

#include "platform/process.hpp"

namespace nemta::platform {

bool startInBackground(std::wstring commandLine, const std::wstring& environment) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  std::wstring env = environment;
  const BOOL ok = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                 env.empty() ? nullptr : env.data(), nullptr, &si, &pi);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) return false;
  CloseHandle(pi.hThread);
  std::thread([process = pi.hProcess] {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }).detach();
  return true;
}

}  // namespace nemta::platform

#endif
