// The service's endpoints: each builds a path, a query or a form and makes
// one request (the sign-in start two).
#include "api/client.hpp"

namespace nemta {

// Turns each service action into a path plus an optional form or query and hands it to doRequest
// or perform. Errors go back to the caller, except in markRead and logout, which drop them.
// Cookies and the CSRF token gathered by one call stay in the Client for the next, which is why
// startLogin probes the session before posting. startLogin comes before pollLogin, which sends
// back the code and secret it returned.
Result<loginStart> Client::startLogin() {
  // The probe only primes the jar and the CSRF token for the form request.
  struct SessionProbe {
    bool SignedIn = false;
    static constexpr auto jsonFields() {
      return std::array{json::field<&SessionProbe::SignedIn>("signed_in")};
    }
  } probe;
  if (auto r = doRequest("GET", "/api/v1/session", nullptr, &probe); !r) {
    return std::unexpected(r.error());
  }
  loginStart start;
  const Form empty;
  if (auto r = doRequest("POST", "/login/app/start", &empty, &start); !r) {
    return std::unexpected(r.error());
  }
  if (start.Code.empty()) return std::unexpected(Error("сервер не выдал код входа"));
  return start;
}

Result<pollAnswer> Client::pollLogin(const loginStart& start) {
  const Form query{{"code", {start.Code}}, {"secret", {start.PollSecret}}};
  pollAnswer answer;
  if (auto r = doRequest("GET", "/login/app/poll?" + encodeForm(query), nullptr, &answer); !r) {
    return std::unexpected(r.error());
  }
  return answer;
}

// No target is passed, so the body goes unread, envelope included, and a redirect counts as
// success.
Result<void> Client::claimLogin(std::string_view token) {
  return doRequest("GET", "/login/app/claim?token=" + queryEscape(token), nullptr);
}

Result<Me> Client::me() {
  Me answer;
  if (auto r = doRequest("GET", "/api/v1/me", nullptr, &answer); !r) {
    return std::unexpected(r.error());
  }
  // A decoded answer without a user id is treated as a session no longer accepted, so a returned
  // Me has a non-empty id.
  if (answer.User.ID.empty()) return std::unexpected(errNeedLogin());
  return answer;
}

Result<ChatList> Client::chats() {
  ChatList list;
  // Capturing by reference works because perform calls the reader before it returns, while list is
  // still alive.
  const ReadBody read = [&](std::string_view body, const json::Target* envelope) {
    return chatsReader_.read(body, envelope, list);
  };
  if (auto r = perform("GET", "/api/v1/chats", nullptr, read); !r) {
    return std::unexpected(r.error());
  }
  return list;
}

Result<MessagesResp> Client::messages(std::string_view cid, std::string_view before) {
  Form query{{"cid", {std::string(cid)}}, {"limit", {"60"}}};
  if (!before.empty()) query["before"] = {std::string(before)};
  MessagesResp answer;
  if (auto r = doRequest("GET", "/api/v1/messages?" + encodeForm(query), nullptr, &answer); !r) {
    return std::unexpected(r.error());
  }
  return answer;
}

namespace {

// For endpoints that need no answer data but want the envelope checks.
struct NoFields {
  static constexpr std::array<json::Field<NoFields>, 0> jsonFields() { return {}; }
};

}  // namespace

Result<void> Client::send(std::string_view cid, std::string_view text, std::string_view replyTo) {
  Form form{{"cid", {std::string(cid)}}, {"text", {std::string(text)}}};
  if (!replyTo.empty()) form["reply_to"] = {std::string(replyTo)};
  // A target with no fields still makes perform decode the envelope; without one, a 200 carrying
  // "ok": false would count as sent.
  NoFields answer;
  return doRequest("POST", "/api/v1/send", &form, &answer);
}

void Client::markRead(std::string_view cid) {
  const Form form{{"cid", {std::string(cid)}}};
  NoFields answer;
  (void)doRequest("POST", "/api/v1/read", &form, &answer);
}

void Client::logout() {
  const Form empty;
  (void)doRequest("POST", "/logout", &empty);
}

}  // namespace nemta
