// File operations with the care the session file needs: bounded reads that
// never block, owner-only directories and crash-safe replacement.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace nemta::platform {

// The whole content of a regular file, or nullopt when it is missing,
// unreadable, not a regular file (a FIFO would block) or larger than `cap`.
std::optional<std::string> readFile(const std::string& path, std::size_t cap);

// Creates `dir` and its missing parents, owner-only. True when it exists.
bool makeDirs(const std::string& dir);

// Writes `bytes` to a file newly created at `tmpPath` (owner read and
// write only), flushes it to disk and renames it over `path`, so a crash
// leaves the old file or the new one, never a partial one. Whatever was at
// `tmpPath` is replaced, never written through; when the name cannot be
// freed (a directory), a unique name beside it is used. False when any step
// failed; a failed write leaves `path` untouched and no temporary file.
bool replaceFile(const std::string& path, const std::string& tmpPath, const std::string& bytes);

// Creates an empty file at `path`, owner read and write only, unless one
// is there; a file already there is made owner-only. Never follows a
// symbolic link. False when it could not.
bool makePrivateFile(const std::string& path);

// Renames `from` over `to`; false when it could not.
bool renameFile(const std::string& from, const std::string& to);

// Removes a file; false when it could not (a missing file included).
bool removeFile(const std::string& path);

// An exclusive lock on the file at `path` (created owner-only when missing),
// held until the object goes: flock on POSIX, LockFileEx on Windows. Other
// processes that ask for it wait; the system drops it when a holder dies.
class FileLock {
 public:
  // Waits for the lock; nullopt when the file cannot be opened or locked.
  static std::optional<FileLock> take(const std::string& path);
  FileLock(FileLock&&) noexcept;
  FileLock& operator=(FileLock&&) noexcept;
  ~FileLock();

  struct Native;

 private:
  explicit FileLock(std::unique_ptr<Native> native);
  std::unique_ptr<Native> native_;
};

}  // namespace nemta::platform
