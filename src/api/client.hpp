// The one place that talks HTTP to the service. A Client carries the cookie
// jar, the CSRF token and the User-Agent; every endpoint is one call of
// doRequest, which applies the service's envelope and error rules. One Client
// is shared by every thread of the chat run.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "api/chats_reader.hpp"
#include "api/cookie_jar.hpp"
#include "api/error.hpp"
#include "api/packed_chats.hpp"
#include "api/records.hpp"
#include "json/json.hpp"
#include "text/url.hpp"

namespace nemta {

// Form or query fields: keys in ascending byte order, values in their order.
using Form = std::map<std::string, std::vector<std::string>>;

// Escapes a URL query component: letters, digits and "-_.~" stay, a space
// becomes "+", every other byte "%XX".
std::string queryEscape(std::string_view s);
// key=value pairs joined by "&", keys sorted, both escaped.
std::string encodeForm(const Form& form);

// "NemtaCLI/<version> (<system>; <architecture>)".
std::string userAgent();

struct ClientOptions {
  // The whole exchange: connecting, sending, waiting and reading the body.
  std::chrono::milliseconds timeout{25000};
};

class Client {
 public:
  // Parses `host` (trailing "/" removed) and seeds the jar with `cookies` as
  // host-only cookies of that host with path "/".
  static Result<std::shared_ptr<Client>> create(std::string_view host,
                                                const std::vector<savedCookie>& cookies,
                                                ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Called after every answer that arrived, on the thread that made the
  // request; set it before the Client is shared.
  void setSaveHook(std::function<void()> hook);

  // The jar's cookies for the base address, in the order it would send them.
  std::vector<savedCookie> cookies() const;

  // One request. `form` (null: none) becomes the body, with "_csrf" added
  // when a token is known; `out` (null: none) receives the decoded answer.
  template <json::Record R>
  Result<void> doRequest(std::string_view method, std::string_view path, const Form* form, R* out) {
    if (out == nullptr) return perform(method, path, form, nullptr);
    const json::Target target = json::target(*out);
    return perform(method, path, form, &target);
  }
  Result<void> doRequest(std::string_view method, std::string_view path, const Form* form) {
    return perform(method, path, form, nullptr);
  }

  // The service's endpoints.
  Result<loginStart> startLogin();
  Result<pollAnswer> pollLogin(const loginStart& start);
  Result<void> claimLogin(std::string_view token);
  Result<Me> me();
  // The chat list, and how it differs from the one this Client read last.
  Result<ChatList> chats();
  Result<MessagesResp> messages(std::string_view cid, std::string_view before);
  Result<void> send(std::string_view cid, std::string_view text, std::string_view replyTo);
  void markRead(std::string_view cid);
  void logout();

  // The CSRF token in force; empty until an answer delivered one.
  std::string csrf() const;

 private:
  struct Transport;  // libcurl state, kept out of this header

  Client(std::string base, std::string hostPort, ClientOptions options);
  Result<void> perform(std::string_view method, std::string_view path, const Form* form,
                       const json::Target* out);
  // Reads an answer's body as json::decodeInto does, `envelope` taking the
  // members every answer may carry.
  using ReadBody = std::function<bool(std::string_view body, const json::Target* envelope)>;
  Result<void> perform(std::string_view method, std::string_view path, const Form* form,
                       const ReadBody& read);

  // One request as the transport sends it, and what came back.
  struct Outgoing {
    std::string method;
    std::string url;
    bool hasBody = false;  // a form: the body and its Content-Type go
    std::string body;
    std::string csrf;    // "X-CSRF-Token", when not empty
    std::string cookie;  // "Cookie", when not empty
  };
  struct Answer {
    long status = 0;  // 0: no answer head arrived
    // With no head: whether the request had gone out whole, so that the
    // service may have acted on it.
    bool requestSent = false;
    std::string body;  // cut at the cap
    std::vector<std::string> setCookies;
  };
  // The system's part (libcurl, WinHTTP): the exchange itself, with the
  // service's headers, under the whole-exchange limit, no redirect followed.
  Answer exchange(const Outgoing& request);

  // The service's address, taken apart as the live socket and the proxy
  // rules take addresses: http or https, with a host.
  static std::optional<text::Url> parseServiceUrl(std::string_view url);

  // Where a request to `path` goes, for the jar.
  CookieJar::Target target(std::string_view path) const;
  // Sets the base address as the jar sees it and restores the saved cookies.
  void setSite(std::string_view host, std::string path, bool secure,
               const std::vector<savedCookie>& cookies);

  const std::string base_;      // scheme, host and any path prefix; no trailing "/"
  const std::string hostPort_;  // names the service in "нет связи с %s"
  const std::string ua_;
  const ClientOptions options_;
  std::unique_ptr<Transport> transport_;

  // The base address as the jar sees it; set by create, then constant.
  CookieJar::Target site_;

  mutable std::mutex mu_;  // guards csrf_, save_ and jar_
  std::string csrf_;
  std::function<void()> save_;
  CookieJar jar_;

  ChatsReader chatsReader_;
};

}  // namespace nemta
