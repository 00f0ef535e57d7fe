// File operations on Windows.
#ifdef _WIN32

#include <windows.h>

#include <filesystem>

#include "platform/files.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {
namespace {

// Closes the handle on every way out.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  bool close() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

// A new file to write the save into (see the POSIX twin): whatever holds
// the temporary name is removed first, never written through; a name that
// cannot be freed (a directory) gives way to a unique one beside it.
HANDLE createTemp(const std::string& tmpPath, std::wstring& used) {
  std::wstring tmp = toWide(tmpPath);
  DeleteFileW(tmp.c_str());
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    used = tmp;
    return h;
  }
  static unsigned counter = 0;
  used = tmp + L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++counter);
  return CreateFileW(used.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Renames `from` over `to`. A reader that has `to` open (another nemta
// starting, a virus scanner) makes the rename fail for as long as it reads:
// a few short retries ride that out.
bool moveOver(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (attempt == 50 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      return false;
    }
    Sleep(10);
  }
}

}  // namespace

std::optional<std::string> readFile(const std::string& path, std::size_t cap) {
  // Shared for writing and deleting too: a save that renames a new file
  // over this one meanwhile must not fail because of the read.
  Handle h(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.get(), &size) || static_cast<unsigned long long>(size.QuadPart) > cap) {
    return std::nullopt;
  }
  std::string out;
  char buf[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    out.append(buf, n);
    if (out.size() > cap) return std::nullopt;
  }
  return out;
}

bool makeDirs(const std::string& dir) {
  // The profile folder is private to the user already; no ACL change needed.
  std::error_code ec;
  std::filesystem::path p(toWide(dir));
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

bool replaceFile(const std::string& path, const std::string& tmpPath, const std::string& bytes) {
  std::wstring used;
  Handle h(createTemp(tmpPath, used));
  if (h.get() == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    ok = WriteFile(h.get(), bytes.data() + done, want, &n, nullptr) != 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h.get()) && h.close() && moveOver(used, toWide(path));
  if (!ok) {
    if (h.get() != INVALID_HANDLE_VALUE) h.close();
    DeleteFileW(used.c_str());
  }
  return ok;
}

bool makePrivateFile(const std::string& path) {
  // The profile folder is private to the user already.
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool renameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const std::string& path) {
  return DeleteFileW(toWide(path).c_str()) != 0;
}

struct FileLock::Native {
  HANDLE h = INVALID_HANDLE_VALUE;
};

std::optional<FileLock> FileLock::take(const std::string& path) {
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  OVERLAPPED at{};  // the whole file, from offset 0; waits, as the handle is synchronous
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
    CloseHandle(h);
    return std::nullopt;
  }
  auto native = std::make_unique<Native>();
  native->h = h;
  return FileLock(std::move(native));
}

FileLock::FileLock(std::unique_ptr<Native> native) : native_(std::move(native)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;

FileLock::~FileLock() {
  if (!native_) return;
  OVERLAPPED at{};
  UnlockFileEx(native_->h, 0, MAXDWORD, MAXDWORD, &at);
  CloseHandle(native_->h);
}

}  // namespace nemta::platform

#endif
