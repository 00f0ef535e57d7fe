// The request layer on libcurl: one share handle holds the cookie jar (and
// DNS and TLS session caches) for every thread; each request borrows an easy
// handle from a small pool so connections are reused.
#include "api/client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "api/proxy.hpp"
#include "text/quote.hpp"

namespace nemta {
namespace {

// Bodies beyond this are cut; the rest is handled like any other body.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void globalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

// Where a transfer's body goes.
struct BodySink {
  CURL* easy;
  std::string* body;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  std::string* body = sink->body;
  const std::size_t len = size * n;
  if (body->empty()) {
    // Room for the whole announced body at once: growing a large one step
    // by step would hold two copies at every step.
    curl_off_t announced = -1;
    curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) body->reserve(std::min(kMaxBody, static_cast<std::size_t>(announced)));
  }
  const std::size_t room = kMaxBody - std::min(kMaxBody, body->size());
  body->append(data, std::min(len, room));
  // Returning less than given stops the transfer at the cap.
  return len <= room ? len : room;
}

// Keeps the values of the answer's Set-Cookie headers for the jar.
std::size_t collectSetCookie(char* data, std::size_t size, std::size_t n, void* user) {
  const std::size_t len = size * n;
  std::string_view line(data, len);
  constexpr std::string_view kName = "set-cookie:";
  if (line.size() > kName.size() && json::equalFold(line.substr(0, kName.size()), kName)) {
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    static_cast<std::vector<std::string>*>(user)->emplace_back(line);
  }
  return len;
}

}  // namespace

// libcurl state of one Client.
struct Client::Transport {
  CURLSH* share = nullptr;
  // One lock per kind of shared data; libcurl asks for them by kind.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  std::mutex poolMu;  // guards idle
  std::vector<Easy> idle;

  std::string caFile;  // from SSL_CERT_FILE / SSL_CERT_DIR, read once
  std::string caDir;

  Transport() {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Transport::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Transport::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) caFile = f;
    if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) caDir = d;
  }
  ~Transport() {
    idle.clear();  // handles first: they hold the share
    curl_share_cleanup(share);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Transport*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Transport*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }

  Easy take(const std::string& ua, std::chrono::milliseconds timeout) {
    {
      std::lock_guard lock(poolMu);
      if (!idle.empty()) {
        Easy h = std::move(idle.back());
        idle.pop_back();
        return h;
      }
    }
    Easy h(curl_easy_init());
    if (!h) return h;
    CURL* e = h.get();
    // Cookies are the Client's own jar's: libcurl's engine stays off.
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(e, CURLOPT_USERAGENT, ua.c_str());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &collectSetCookie);
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    if (!caDir.empty()) curl_easy_setopt(e, CURLOPT_CAPATH, caDir.c_str());
    return h;
  }

  void give(Easy h) {
    std::lock_guard lock(poolMu);
    idle.push_back(std::move(h));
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
  globalInit();
  std::string_view trimmed = host;
  while (trimmed.ends_with('/'))
    trimmed.remove_suffix(1);
  const Error invalid(fmt::format("неверный адрес сервера: {}", text::quote(host)));

  const std::string text(trimmed);
  const std::optional<text::Url> url = parseServiceUrl(text);
  if (!url) return std::unexpected(invalid);
  std::shared_ptr<Client> client(new Client(text, url->authority(!url->port.empty()), options));
  client->setSite(url->host, std::string(url->path()), url->secure(), cookies);
  return client;
}

Client::Answer Client::exchange(const Outgoing& request) {
  Answer answer;
  Transport& t = *transport_;
  Easy h = t.take(ua_, options_.timeout);
  if (!h) return answer;
  CURL* e = h.get();

  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  // The same decision as the live socket's, never libcurl's own reading of
  // the environment: "" is a direct connection.
  const auto proxy = proxyFor(request.url, [](const char* name) { return std::getenv(name); });
  const std::string proxyUrl = proxy ? proxy->url() : std::string();
  curl_easy_setopt(e, CURLOPT_PROXY, proxyUrl.c_str());
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  // libcurl sends a request again by itself when a reused connection turns
  // out dead; a request that changes something must go once, so it never
  // goes on a reused connection.
  const bool once = request.method != "GET";
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, once ? 1L : 0L);
  if (request.hasBody) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  if (request.method != (request.hasBody ? "POST" : "GET")) {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());  // copied by libcurl
  }

  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, "X-Requested-With: XMLHttpRequest");
  const std::string tokenHeader = "X-CSRF-Token: " + request.csrf;
  if (!request.csrf.empty()) headers = curl_slist_append(headers, tokenHeader.c_str());
  // An empty value removes a header libcurl would add on its own.
  headers =
      curl_slist_append(headers, request.hasBody ? "Content-Type: application/x-www-form-urlencoded"
                                                 : "Content-Type:");
  headers = curl_slist_append(headers, "Expect:");
  const std::string cookieLine = "Cookie: " + request.cookie;
  if (!request.cookie.empty()) headers = curl_slist_append(headers, cookieLine.c_str());
  Slist headerList(headers);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());

  BodySink sink{e, &answer.body};
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &answer.setCookies);
  curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.status == 0) {
    // The head and the body of a form go in one write: any request bytes
    // sent mean the service may have had all of them.
    long sentBytes = 0;
    curl_easy_getinfo(e, CURLINFO_REQUEST_SIZE, &sentBytes);
    answer.requestSent = sentBytes > 0;
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, nullptr);
  t.give(std::move(h));
  return answer;
}

}  // namespace nemta
