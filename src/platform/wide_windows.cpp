// UTF-16 conversions for the Windows API.
#ifdef _WIN32

#include <windows.h>

#include "platform/wide.hpp"

namespace nemta::platform {

std::string toUtf8(std::wstring_view w) {
  // The API rejects a zero length, so empty text must not reach it.
  if (w.empty()) return {};
  // This call only measures. The explicit length means no terminator is counted, so out gets
  // exactly the converted bytes.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring toWide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string envUtf8(const wchar_t* name) {
  // With no buffer the size includes the terminator; the second call returns the length without
  // it. For "abc" that is 4, then 3, and the resize drops the extra unit.
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return toUtf8(value);
}

}  // namespace nemta::platform

#endif
