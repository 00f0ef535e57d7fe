// Requests on Windows, through WinHTTP: the system's certificate store and
// proxy settings, TLS always verified, no redirect followed, WinHTTP's own
// cookies off (the Client's jar serves), the body cut at 8 MiB.
#ifdef _WIN32

#include <fmt/format.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "api/client.hpp"
#include "api/proxy.hpp"
#include "platform/wide.hpp"
#include "platform/winhttp.hpp"
#include "text/quote.hpp"

namespace nemta {
namespace {

constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

struct Url {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
  bool secure = false;
};

Url winHttpUrl(const text::Url& from) {
  Url u;
  u.host = platform::toWide(from.host);
  u.port = static_cast<INTERNET_PORT>(std::stoi(from.portOrDefault()));
  u.path = platform::toWide(from.target);
  u.secure = from.secure();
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

}  // namespace

struct Client::Transport {
  platform::WinHttpHandle session;
  platform::ProxyChoice proxy;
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
  const std::optional<text::Url> parsed = parseServiceUrl(text);
  if (!parsed) return std::unexpected(invalid);
  std::shared_ptr<Client> client(
      new Client(text, parsed->authority(!parsed->port.empty()), options));
  Transport& t = *client->transport_;
  // The environment's proxy takes precedence over the system's settings,
  // decided as for the live socket.
  t.proxy = winHttpProxyFor(text);
  t.session = platform::openWinHttpSession(client->ua_, t.proxy);
  if (!t.session) return std::unexpected(Error("не удалось создать HTTP-клиент"));
  const int ms = static_cast<int>(options.timeout.count());
  WinHttpSetTimeouts(t.session.get(), ms, ms, ms, ms);

  client->setSite(parsed->host, std::string(parsed->path()), parsed->secure(), cookies);
  return client;
}

Client::Answer Client::exchange(const Outgoing& request) {
  Answer answer;
  const std::optional<text::Url> parsed = parseServiceUrl(request.url);
  if (!parsed) return answer;
  const Url url = winHttpUrl(*parsed);
  // The environment may have changed since the last request; the proxy is
  // decided for every request, as with libcurl.
  if (platform::ProxyChoice proxy = winHttpProxyFor(request.url); !(proxy == transport_->proxy)) {
    platform::WinHttpHandle session = platform::openWinHttpSession(ua_, proxy);
    if (!session) return answer;
    const int ms = static_cast<int>(options_.timeout.count());
    WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
    transport_->session = std::move(session);
    transport_->proxy = std::move(proxy);
  }
  platform::WinHttpHandle connection(
      WinHttpConnect(transport_->session.get(), url.host.c_str(), url.port, 0));
  if (!connection) return answer;
  platform::WinHttpHandle req(WinHttpOpenRequest(
      connection.get(), platform::toWide(request.method).c_str(), url.path.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, url.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!req) return answer;
  platform::setProxyCredentials(req.get(), transport_->proxy);
  const int ms = static_cast<int>(options_.timeout.count());
  WinHttpSetTimeouts(req.get(), ms, ms, ms, ms);
  platform::WinHttpDeadline deadline(req.get(), options_.timeout);
  [&] {
    DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    // A request that changes something goes once: never on a kept-alive
    // connection, which the system would send it again on when it died.
    if (request.method != "GET") features |= WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;  // where the system offers it
    WinHttpSetOption(req.get(), WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);

    std::string headers = "Accept: application/json\r\nX-Requested-With: XMLHttpRequest\r\n";
    if (!request.csrf.empty()) headers += "X-CSRF-Token: " + request.csrf + "\r\n";
    if (request.hasBody) headers += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (!request.cookie.empty()) headers += "Cookie: " + request.cookie + "\r\n";
    const std::wstring wideHeaders = platform::toWide(headers);
    if (!WinHttpAddRequestHeaders(req.get(), wideHeaders.c_str(),
                                  static_cast<DWORD>(wideHeaders.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return;
    }
    const DWORD length = static_cast<DWORD>(request.body.size());
    void* body = request.hasBody ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, length, length, 0)) {
      return;  // not sent: no connection
    }
    answer.requestSent = true;
    if (!WinHttpReceiveResponse(req.get(), nullptr)) return;  // no answer head
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return;
    }
    answer.status = static_cast<long>(status);
    answer.setCookies = headerValues(req.get(), WINHTTP_QUERY_SET_COOKIE);

    // Room for the whole announced body at once: growing a large one step
    // by step would hold two copies at every step.
    DWORD announced = 0;
    size = sizeof announced;
    if (WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
      answer.body.reserve(std::min<std::size_t>(announced, kMaxBody));
    }

    // What arrives of the body is used, up to the cap; a cut or a time-out
    // ends it like its end.
    char buf[65536];
    while (answer.body.size() < kMaxBody) {
      DWORD got = 0;
      const DWORD want =
          static_cast<DWORD>(std::min<std::size_t>(sizeof buf, kMaxBody - answer.body.size()));
      if (!WinHttpReadData(req.get(), buf, want, &got) || got == 0) break;
      answer.body.append(buf, got);
    }
  }();
  if (deadline.finish()) req.release();  // the watchdog closed it
  return answer;
}

}  // namespace nemta

#endif
