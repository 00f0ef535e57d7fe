// The parts of the Client that are the same whatever carries the requests:
// form encoding, the User-Agent and the hook and token accessors.
#include <fmt/format.h>

#include <ctime>

#include "api/client.hpp"
#include "api/version.hpp"

namespace nemta {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string_view systemLabel() {
#if defined(_WIN32)
  return "Windows NT";
#elif defined(__APPLE__)
  return "Macintosh; Mac OS X";
#elif defined(__linux__)
  return "Linux";
#elif defined(__FreeBSD__)
  return "freebsd";
#elif defined(__OpenBSD__)
  return "openbsd";
#elif defined(__NetBSD__)
  return "netbsd";
#else
  return "unknown";
#endif
}

std::string_view architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#elif defined(__arm__) || defined(_M_ARM)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
  return "ppc64le";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

}  // namespace

std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string encodeForm(const Form& form) {
  std::string out;
  for (const auto& [key, values] : form) {
    for (const auto& value : values) {
      if (!out.empty()) out += '&';
      out += queryEscape(key);
      out += '=';
      out += queryEscape(value);
    }
  }
  return out;
}

std::string userAgent() {
  return fmt::format("NemtaCLI/{} ({}; {})", kVersion, systemLabel(), architecture());
}

void Client::setSaveHook(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  save_ = std::move(hook);
}

std::string Client::csrf() const {
  std::lock_guard lock(mu_);
  return csrf_;
}

std::vector<savedCookie> Client::cookies() const {
  std::lock_guard lock(mu_);
  return jar_.matching(site_, std::time(nullptr));
}

CookieJar::Target Client::target(std::string_view path) const {
  CookieJar::Target t = site_;
  const std::string_view bare = path.substr(0, path.find_first_of("?#"));
  t.path = site_.path == "/" ? std::string(bare) : site_.path + std::string(bare);
  if (t.path.empty()) t.path = "/";
  return t;
}

std::string Client::cookieHeader(const CookieJar::Target& t) const {
  std::lock_guard lock(mu_);
  return jar_.header(t, std::time(nullptr));
}

void Client::keepCookies(const std::vector<std::string>& setCookies, const CookieJar::Target& t) {
  if (setCookies.empty()) return;
  const std::time_t now = std::time(nullptr);
  std::lock_guard lock(mu_);
  for (const auto& line : setCookies)
    jar_.receive(line, t, now);
}

}  // namespace nemta
