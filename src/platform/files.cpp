// File operations on POSIX systems.
#include "platform/files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace nemta::platform {
namespace {

// Closes the descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives the descriptor up to a new owner.
  void release() { fd_ = -1; }
  // Closes now, reporting the result (a delayed write error shows here).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new, empty, owner-only file to write the save into, created here and
// now, so nothing already in the folder can block the write (a FIFO),
// redirect it (a hard or symbolic link) or stop it. Whatever holds the
// temporary name is only a name: removing it touches no other file. Should
// the name still be taken (a directory), a unique name beside it serves.
int createTemp(const std::string& tmpPath, std::string& used) {
  ::unlink(tmpPath.c_str());
  int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    used = tmpPath;
    return fd;
  }
  std::string unique = tmpPath + ".XXXXXX";
  fd = ::mkostemp(unique.data(), O_CLOEXEC);
  if (fd >= 0) used = unique;
  return fd;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path, std::size_t cap) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::size_t>(st.st_size) > cap) return std::nullopt;

  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > cap) return std::nullopt;  // it grew while we read
  }
  return out;
}

bool makeDirs(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path p(dir);
  if (std::filesystem::is_directory(p, ec)) return true;
  if (p.has_parent_path() && p.parent_path() != p) makeDirs(p.parent_path().string());
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    return std::filesystem::is_directory(p, ec);
  }
  return false;
}

bool replaceFile(const std::string& path, const std::string& tmpPath, const std::string& bytes) {
  std::string used;
  Fd fd(createTemp(tmpPath, used));
  if (fd.get() < 0) return false;
  const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.close() &&
                       ::rename(used.c_str(), path.c_str()) == 0;
  if (!written) {
    ::unlink(used.c_str());
    return false;
  }

  // Make the rename itself durable; failing that is no reason to report.
  std::string dir = std::filesystem::path(path).parent_path().string();
  Fd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return true;
}

bool makePrivateFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  return ::fchmod(fd.get(), 0600) == 0;
}

bool renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

struct FileLock::Native {
  int fd = -1;
};

std::optional<FileLock> FileLock::take(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::nullopt;
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::nullopt;
  auto native = std::make_unique<Native>();
  native->fd = fd.get();
  fd.release();
  return FileLock(std::move(native));
}

FileLock::FileLock(std::unique_ptr<Native> native) : native_(std::move(native)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;

FileLock::~FileLock() {
  if (native_) ::close(native_->fd);  // closing drops the lock
}

}  // namespace nemta::platform
