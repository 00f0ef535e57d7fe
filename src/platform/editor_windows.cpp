// The user's editor on Windows: the command line as the user wrote it with
// the quoted path after it, on this console.
#ifdef _WIN32

#include <windows.h>

#include <filesystem>
#include <random>

#include "platform/editor.hpp"
#include "platform/editor_system.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {

std::string editorCommand() {
  for (const wchar_t* name : {L"VISUAL", L"EDITOR"}) {
    if (std::string value = envUtf8(name); !value.empty()) return value;
  }
  // By its full path: a notepad.exe in the current folder is never the one.
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "notepad.exe";
  return "\"" + toUtf8(std::wstring_view(dir, n)) + "\\notepad.exe\"";
}

namespace editor {

std::string_view lineEnd() {
  return "\r\n";
}

std::expected<std::string, std::string> makePrivateFolder() {
  // The temporary folder is in the user's profile, private to the user; a
  // folder made in it keeps that.
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return std::unexpected("не найдена временная папка");
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"nemta-%08x", static_cast<unsigned>(random()));
    const std::wstring path = std::wstring(temp, n) + name;
    if (CreateDirectoryW(path.c_str(), nullptr)) return toUtf8(path) + '\\';
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::unexpected("не удалось создать папку в " + toUtf8(std::wstring_view(temp, n)) + " (" +
                         std::to_string(GetLastError()) + ")");
}

bool writeNewFile(const std::string& path, std::string_view bytes) {
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    ok = WriteFile(h, bytes.data(), want, &done, nullptr) && done > 0;
    bytes.remove_prefix(done);
  }
  return CloseHandle(h) && ok;
}

std::expected<int, std::string> run(const std::string& command, const std::string& file) {
  // A Windows path holds no quotes, so quoting it keeps it one argument.
  std::wstring line = toWide(command) + L" \"" + toWide(file) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::unexpected("не найдена программа " + command);
    }
    return std::unexpected(command + " (ошибка " + std::to_string(error) + ")");
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  if (!known) return std::unexpected("потерян процесс редактора");
  return static_cast<int>(code);
}

void removeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(toWide(folder)), ec);
}

}  // namespace editor
}  // namespace nemta::platform

#endif
