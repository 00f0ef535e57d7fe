// The few socket calls that differ between POSIX and Winsock, for the test
// servers.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <string_view>

namespace nemta::testing {

// An int on POSIX, a SOCKET (an integer handle) on Windows.
using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

#ifdef _WIN32
using SocketLen = int;
using PollFd = WSAPOLLFD;
inline constexpr int kSendFlags = 0;
inline constexpr int kShutBoth = SD_BOTH;
inline void closeSocket(Socket fd) {
  ::closesocket(static_cast<SOCKET>(fd));
}
inline int pollSocket(PollFd& p, int ms) {
  return ::WSAPoll(&p, 1, ms);
}
inline const bool winsockStarted = [] {
  WSADATA data;
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using SocketLen = socklen_t;
using PollFd = pollfd;
inline constexpr int kSendFlags = MSG_NOSIGNAL;
inline constexpr int kShutBoth = SHUT_RDWR;
inline void closeSocket(Socket fd) {
  ::close(static_cast<int>(fd));
}
inline int pollSocket(PollFd& p, int ms) {
  return ::poll(&p, 1, ms);
}
#endif

inline Socket makeSocket(int family) {
  const auto fd = ::socket(family, SOCK_STREAM, 0);
#ifdef _WIN32
  return fd == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(fd);
#else
  return fd;
#endif
}

inline bool writeAll(Socket fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::send(fd, bytes.data(), static_cast<int>(bytes.size()), kSendFlags);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Waits up to `ms` for `fd` to be readable.
inline bool readableWithin(Socket fd, int ms) {
  PollFd p{};
  p.fd = fd;
  p.events = POLLIN;
  return pollSocket(p, ms) > 0;
}

}  // namespace nemta::testing
