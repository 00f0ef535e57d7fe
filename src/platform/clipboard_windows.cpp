#include <windows.h>

#include <cstring>

#include "platform/clipboard.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {
namespace {

// Another program may hold the clipboard for a moment.
bool openClipboard() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(10);
  }
  return false;
}

std::string lastError(const char* what) {
  return std::string(what) + " (" + std::to_string(GetLastError()) + ")";
}

}  // namespace

bool hasClipboard() {
  return true;
}

std::expected<void, std::string> copyToClipboard(std::string_view text) {
  // Windows' text on the clipboard ends its lines with CR LF.
  std::wstring wide;
  for (wchar_t c : toWide(text)) {
    if (c == L'\n') wide += L'\r';
    if (c != L'\r') wide += c;
  }
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return std::unexpected(lastError("не хватило памяти"));
  void* at = GlobalLock(memory);
  if (at == nullptr) {
    GlobalFree(memory);
    return std::unexpected(lastError("не хватило памяти"));
  }
  std::memcpy(at, wide.c_str(), bytes);
  GlobalUnlock(memory);

  if (!openClipboard()) {
    GlobalFree(memory);
    return std::unexpected(lastError("буфер обмена занят другой программой"));
  }
  EmptyClipboard();
  // Once set, the memory is the system's.
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  const std::string why = set ? std::string() : lastError("буфер обмена не принял текст");
  CloseClipboard();
  if (!set) {
    GlobalFree(memory);
    return std::unexpected(why);
  }
  return {};
}

}  // namespace nemta::platform
