// Opening an address on Windows: rundll32 url.dll,FileProtocolHandler.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <thread>

#include "platform/browser.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {

bool openBrowser(std::string_view url) {
  if (!isWebAddress(url)) return false;
  // isWebAddress refused blanks and double quotes, so the quoted address
  // stays one argument.
  std::wstring cmd = L"rundll32 url.dll,FileProtocolHandler \"" + toWide(url) + L"\"";

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &si, &pi);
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
