#include <windows.h>

#include <cstring>

#include "platform/clipboard.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {
namespace {

// user32 is loaded when the clipboard is first used, from System32 only:
// nothing else of the program needs it, and it costs a console program's
// start to have it in the import table.
struct User32 {
  decltype(&OpenClipboard) open = nullptr;
  decltype(&EmptyClipboard) empty = nullptr;
  decltype(&SetClipboardData) set = nullptr;
  decltype(&CloseClipboard) close = nullptr;
  bool loaded() const { return open && empty && set && close; }
};

template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const User32& user32() {
  static const User32 functions = [] {
    User32 f;
    if (HMODULE m = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      f.open = entry<decltype(f.open)>(m, "OpenClipboard");
      f.empty = entry<decltype(f.empty)>(m, "EmptyClipboard");
      f.set = entry<decltype(f.set)>(m, "SetClipboardData");
      f.close = entry<decltype(f.close)>(m, "CloseClipboard");
    }
    return f;
  }();
  return functions;
}

// Another program may hold the clipboard for a moment.
bool openClipboard(const User32& u) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (u.open(nullptr)) return true;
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
  const User32& u = user32();
  if (!u.loaded()) return std::unexpected(lastError("нет буфера обмена"));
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

  if (!openClipboard(u)) {
    GlobalFree(memory);
    return std::unexpected(lastError("буфер обмена занят другой программой"));
  }
  u.empty();
  // Once set, the memory is the system's.
  const bool set = u.set(CF_UNICODETEXT, memory) != nullptr;
  const std::string why = set ? std::string() : lastError("буфер обмена не принял текст");
  u.close();
  if (!set) {
    GlobalFree(memory);
    return std::unexpected(why);
  }
  return {};
}

}  // namespace nemta::platform
