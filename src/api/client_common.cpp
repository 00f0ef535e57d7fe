// The parts of the Client that are the same whatever carries the requests:
// form encoding, the User-Agent and the hook and token accessors.
#include <fmt/format.h>

#include <ctime>

#include "api/client.hpp"
#include "api/version.hpp"
#include "platform/trace.hpp"

namespace nemta {
namespace {

// Carries one request from a path and a form to a decoded answer, leaving the network exchange
// itself to the platform code. perform builds the body through encodeForm and queryEscape, adds
// the token and the jar's cookies and calls exchange; it then stores the returned cookies and runs
// the save hook before judging the status and the envelope. The mutex is held in short spans,
// never across the exchange or the hook. setSite has to run before requests start, since site_ is
// read without the lock.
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

// The members every answer may carry next to its payload.
struct Envelope {
  std::optional<bool> OK;  // present and false: the request failed
  std::string ErrorCode;   // short text; "auth": the session is not accepted
  std::string Message;     // text for the user
  std::string CSRF;        // a new token when non-empty
  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Envelope::OK>("ok"),
        json::field<&Envelope::ErrorCode>("error"),
        json::field<&Envelope::Message>("message"),
        json::field<&Envelope::CSRF>("csrf"),
    };
  }
};

}  // namespace

std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The unsigned type matters: a UTF-8 byte above 0x7F would be negative in a signed char, and the
  // shift below would index before kHex. "я", bytes D1 8F, becomes "%D1%8F".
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
  // A key with several values gives one pair per value, and a key with an empty list leaves
  // nothing. cid "a b" and limit "60" give "cid=a+b&limit=60".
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

std::optional<text::Url> Client::parseServiceUrl(std::string_view url) {
  std::optional<text::Url> u = text::parseUrl(url);
  if (!u || (u->scheme != "http" && u->scheme != "https")) return std::nullopt;
  return u;
}

void Client::setSite(std::string_view host, std::string path, bool secure,
                     const std::vector<savedCookie>& cookies) {
  // The jar matches a lower-case host, an IPv6 address without brackets.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  site_.host.clear();
  for (char c : host)
    site_.host += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  site_.path = std::move(path);
  site_.secure = secure;
  jar_.restore(cookies, site_, std::time(nullptr));
}

CookieJar::Target Client::target(std::string_view path) const {
  CookieJar::Target t = site_;
  const std::string_view bare = path.substr(0, path.find_first_of("?#"));
  // With a site path of "/app", "/api/v1/me?x=1" becomes "/app/api/v1/me". A site path of "/" is
  // left out, or the result would begin with "//".
  t.path = site_.path == "/" ? std::string(bare) : site_.path + std::string(bare);
  if (t.path.empty()) t.path = "/";
  return t;
}

Result<void> Client::perform(std::string_view method, std::string_view path, const Form* form,
                             const json::Target* out) {
  if (out == nullptr) return perform(method, path, form, ReadBody());
  return perform(method, path, form, [out](std::string_view body, const json::Target* envelope) {
    return json::decodeInto(body, *out, envelope);
  });
}

Result<void> Client::perform(std::string_view method, std::string_view path, const Form* form,
                             const ReadBody& read) {
  Outgoing request;
  request.method = std::string(method);
  request.url = base_ + std::string(path);
  // One read of the token serves both the form field and the header.
  request.csrf = csrf();
  if (form != nullptr) {
    // A copy, so the caller's form stays as it was; the assignment replaces any "_csrf" in it. An
    // empty form still makes a body, holding just the token.
    Form fields = *form;
    if (!request.csrf.empty()) fields["_csrf"] = {request.csrf};
    request.hasBody = true;
    request.body = encodeForm(fields);
  }
  const CookieJar::Target where = target(path);
  {
    std::lock_guard lock(mu_);
    request.cookie = jar_.header(where, std::time(nullptr));
  }

  const bool tracing = platform::tracing();
  if (tracing) platform::traceMark(fmt::format("requested {}", path));
  // mu_ is free here, so other threads can read the token or the cookies while this one waits for
  // the service.
  const Answer answer = exchange(request);
  if (tracing) platform::traceMark(fmt::format("received {}", path));
  const long status = answer.status;
  // No answer head at all: the transport's own words are not shown.
  if (status == 0) {
    std::string text = fmt::format("нет связи с {}", hostPort_);
    return std::unexpected(
        Error::tagged(std::move(text), answer.requestSent ? errAnswerLost() : errNoAnswer()));
  }

  std::function<void()> save;
  {
    std::lock_guard lock(mu_);
    const std::time_t now = std::time(nullptr);
    for (const auto& line : answer.setCookies)
      jar_.receive(line, where, now);
    save = save_;
  }
  // The hook is called from a copy after mu_ is released: cookies() and csrf() lock the same
  // non-recursive mutex, so a hook using them would otherwise deadlock. It runs for error statuses
  // too, and before a new token from this body is stored.
  if (save) save();

  if (status == 401) return std::unexpected(errNeedLogin());
  const Error serverError(fmt::format("ошибка сервера {}", status));
  // With no reader the body is ignored and a status below 400 is success, redirects included.
  if (!read) {
    if (status >= 400) return std::unexpected(serverError);
    return {};
  }

  // The envelope is read in the same pass; a wrong type in it is ignored.
  Envelope envelope;
  const json::Target envelopeTarget = json::target(envelope);
  if (!read(answer.body, &envelopeTarget)) {
    // A redirect whose body does not decode is taken as a demand to sign in. Other statuses land
    // below, so even a 200 with an undecodable body gives "ошибка сервера 200".
    if (status >= 300 && status <= 399) return std::unexpected(errNeedLogin());
    return std::unexpected(serverError);
  }
  if (tracing) platform::traceMark(fmt::format("decoded {}", path));

  // Taken before the OK test, so a refused request can still deliver the token for the next one.
  if (!envelope.CSRF.empty()) {
    std::lock_guard lock(mu_);
    csrf_ = envelope.CSRF;
  }
  // Comparing the optional with false matches only a present false; an absent "ok" passes. Once
  // the body has decoded, the envelope decides and the status is not consulted again.
  if (envelope.OK == false) {
    if (envelope.ErrorCode == "auth") return std::unexpected(errNeedLogin());
    return std::unexpected(Error(envelope.Message.empty() ? envelope.ErrorCode : envelope.Message));
  }
  return {};
}

}  // namespace nemta
