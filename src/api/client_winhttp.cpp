// Requests on Windows, through WinHTTP: the system's certificate store and
// proxy settings, TLS always verified, no redirect followed, WinHTTP's own
// cookies off (the Client's jar serves), the body cut at 8 MiB.
#ifdef _WIN32

#include <fmt/format.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "api/client.hpp"
#include "platform/wide.hpp"
#include "text/quote.hpp"

namespace nemta {
namespace {

constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

// Closes a WinHTTP handle on every way out.
struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != nullptr) WinHttpCloseHandle(h);
  }
};

struct Url {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
  bool secure = false;
};

std::optional<Url> crack(const std::string& text) {
  const std::wstring wide = platform::toWide(text);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  Url u;
  u.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  u.port = parts.nPort;
  u.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) u.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  u.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (u.host.empty()) return std::nullopt;
  return u;
}

// Every value of one response header, in order.
std::vector<std::string> headerValues(HINTERNET request, DWORD which) {
  std::vector<std::string> out;
  for (DWORD index = 0;;) {
    DWORD size = 0;
    const DWORD before = index;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, &index);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    index = before;
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             &index)) {
      break;
    }
    value.resize(size / sizeof(wchar_t));
    out.push_back(platform::toUtf8(value));
  }
  return out;
}

// The whole exchange's time limit: WinHTTP's own time-outs apply to each
// phase, so a watchdog closes the request when the limit passes, which
// ends whatever call waits on it.
class Deadline {
 public:
  Deadline(HINTERNET request, std::chrono::milliseconds limit)
      : watchdog_([this, request, limit] {
          std::unique_lock lock(mu_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            WinHttpCloseHandle(request);
            expired_ = true;
          }
        }) {}
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  // Stops the watchdog; true when it closed the request.
  bool finish() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    watchdog_.join();
    return expired_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watchdog_;  // last: it starts once the rest is ready
};

}  // namespace

struct Client::Transport {
  HINTERNET session = nullptr;
  Url base;
  ~Transport() {
    if (session != nullptr) WinHttpCloseHandle(session);
  }
};

Client::Client(std::string base, std::string hostPort, ClientOptions options)
    : base_(std::move(base)),
      hostPort_(std::move(hostPort)),
      ua_(userAgent()),
      options_(options),
      transport_(std::make_unique<Transport>()) {}

Client::~Client() = default;

Result<std::shared_ptr<Client>> Client::create(std::string_view host,
                                               const std::vector<savedCookie>& cookies,
                                               ClientOptions options) {
  std::string_view trimmed = host;
  while (trimmed.ends_with('/'))
    trimmed.remove_suffix(1);
  const Error invalid(fmt::format("неверный адрес сервера: {}", text::quote(host)));
  const std::string text(trimmed);
  const auto scheme = text.find("://");
  if (scheme == std::string::npos || emptyAuthority(text)) return std::unexpected(invalid);
  const auto url = crack(text);
  if (!url) return std::unexpected(invalid);

  const std::string hostName = platform::toUtf8(url->host);
  const bool defaultPort = url->port == (url->secure ? 443 : 80);
  const bool portWritten = text.find(':', scheme + 3) != std::string::npos &&
                           text.find(':', scheme + 3) < text.find_first_of("/?#", scheme + 3);
  std::shared_ptr<Client> client(new Client(
      text, portWritten || !defaultPort ? hostName + ":" + std::to_string(url->port) : hostName,
      options));
  Transport& t = *client->transport_;
  t.base = *url;
  // The system's proxy settings; older systems without automatic proxy
  // support take the configured default.
  t.session =
      WinHttpOpen(platform::toWide(client->ua_).c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (t.session == nullptr) {
    t.session =
        WinHttpOpen(platform::toWide(client->ua_).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (t.session == nullptr) return std::unexpected(Error("не удалось создать HTTP-клиент"));
  const int ms = static_cast<int>(options.timeout.count());
  WinHttpSetTimeouts(t.session, ms, ms, ms, ms);

  client->setSite(hostName, url->path.empty() ? "/" : platform::toUtf8(url->path), url->secure,
                  cookies);
  return client;
}

Client::Answer Client::exchange(const Outgoing& request) {
  Answer answer;
  const auto url = crack(request.url);
  if (!url) return answer;
  Handle connection(WinHttpConnect(transport_->session, url->host.c_str(), url->port, 0));
  if (connection.h == nullptr) return answer;
  Handle req(WinHttpOpenRequest(
      connection.h, platform::toWide(request.method).c_str(), url->path.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, url->secure ? WINHTTP_FLAG_SECURE : 0));
  if (req.h == nullptr) return answer;
  const int ms = static_cast<int>(options_.timeout.count());
  WinHttpSetTimeouts(req.h, ms, ms, ms, ms);
  Deadline deadline(req.h, options_.timeout);
  [&] {
    DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;  // where the system offers it
    WinHttpSetOption(req.h, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);

    std::string headers = "Accept: application/json\r\nX-Requested-With: XMLHttpRequest\r\n";
    if (!request.csrf.empty()) headers += "X-CSRF-Token: " + request.csrf + "\r\n";
    if (request.hasBody) headers += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (!request.cookie.empty()) headers += "Cookie: " + request.cookie + "\r\n";
    const std::wstring wideHeaders = platform::toWide(headers);
    if (!WinHttpAddRequestHeaders(req.h, wideHeaders.c_str(),
                                  static_cast<DWORD>(wideHeaders.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return;
    }
    const DWORD length = static_cast<DWORD>(request.body.size());
    void* body = request.hasBody ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, length, length, 0) ||
        !WinHttpReceiveResponse(req.h, nullptr)) {
      return;  // no answer head
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return;
    }
    answer.status = static_cast<long>(status);
    answer.setCookies = headerValues(req.h, WINHTTP_QUERY_SET_COOKIE);

    // What arrives of the body is used, up to the cap; a cut or a time-out
    // ends it like its end.
    char buf[65536];
    while (answer.body.size() < kMaxBody) {
      DWORD got = 0;
      const DWORD want =
          static_cast<DWORD>(std::min<std::size_t>(sizeof buf, kMaxBody - answer.body.size()));
      if (!WinHttpReadData(req.h, buf, want, &got) || got == 0) break;
      answer.body.append(buf, got);
    }
  }();
  if (deadline.finish()) req.h = nullptr;  // the watchdog closed it
  return answer;
}

}  // namespace nemta

#endif
