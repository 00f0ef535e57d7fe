// Pipes for tests of the loop, the same way on every system: C runtime
// descriptors, a whole write, and a read of what is there without waiting.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace nemta::testing {

struct TestPipe {
  int readFd = -1;
  int writeFd = -1;

  TestPipe() {
    int fds[2] = {-1, -1};
#ifdef _WIN32
    _pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT);
#else
    [[maybe_unused]] int rc = ::pipe(fds);
#endif
    readFd = fds[0];
    writeFd = fds[1];
  }
  ~TestPipe() {
    for (int fd : {readFd, writeFd}) {
      if (fd >= 0) ::close(fd);
    }
  }
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;

  bool write(std::string_view bytes) const {
    return ::write(writeFd, bytes.data(), static_cast<unsigned>(bytes.size())) ==
           static_cast<int>(bytes.size());
  }

  // What the pipe holds now.
  std::string available() const {
    std::string out;
    char buf[4096];
#ifdef _WIN32
    DWORD ready = 0;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(readFd));
    while (PeekNamedPipe(h, nullptr, 0, nullptr, &ready, nullptr) && ready > 0) {
      const int n = ::read(readFd, buf, std::min<unsigned>(ready, sizeof buf));
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
#else
    ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; (n = ::read(readFd, buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
#endif
    return out;
  }
};

}  // namespace nemta::testing
