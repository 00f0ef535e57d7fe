// The service's endpoints: exact paths, queries, forms and answers.
#include <gtest/gtest.h>

#include <map>

#include "api/client.hpp"
#include "support/http_server.hpp"

namespace nemta {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::jsonReply;
using testing::reply;

// Answers by path (query cut off); anything unknown is a 404.
class Service {
 public:
  // Looked up afresh on each request, so a test can swap a route between two calls on the same
  // client. It is declared before the server so that it exists before the handler can run and is
  // destroyed only after the server.
  std::map<std::string, HttpReply> routes;
  // The handler captures this, so a Service has to stay where it was built: a copied or moved
  // handler would still read the old object's routes.
  HttpServer server{[this](const HttpRequest& r) {
    // Without a query, find gives npos and substr keeps the whole target. With one,
    // "/api/v1/messages?cid=c+1&limit=60" is looked up as "/api/v1/messages".
    auto it = routes.find(r.target.substr(0, r.target.find('?')));
    return it == routes.end() ? reply(404, "") : it->second;
  }};

  // Each call creates a separate client, so a test that relies on cookies or a token from an
  // earlier request must hold on to one. The check is EXPECT because gtest's ASSERT macros return
  // nothing and can't be used in a function with a result.
  std::shared_ptr<Client> client() {
    auto c = Client::create(server.url(), {});
    EXPECT_TRUE(c.has_value());
    return *c;
  }
  std::vector<HttpRequest> sent() const { return server.requests(); }
};

TEST(Endpoints, StartLoginProbesTheSessionThenStarts) {
  Service s;
  // One answer supplies both things the second request must carry: the token from the body and the
  // cookie from the header.
  s.routes["/api/v1/session"] =
      jsonReply(200, R"({"signed_in":false,"csrf":"tok"})", {{"Set-Cookie", "sid=anon; Path=/"}});
  s.routes["/login/app/start"] = jsonReply(
      200, R"({"code":"K1","poll_secret":"S","confirm_url":"https://x/c","expires_in":300})");
  auto r = s.client()->startLogin();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Code, "K1");
  EXPECT_EQ(r->PollSecret, "S");
  EXPECT_EQ(r->ConfirmURL, "https://x/c");
  EXPECT_EQ(r->ExpiresIn, 300);
  auto reqs = s.sent();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/api/v1/session");
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].target, "/login/app/start");
  // The token goes out twice, as a form field and as a header, while the cookie returns as a bare
  // name and value with its Path attribute dropped.
  EXPECT_EQ(reqs[1].body, "_csrf=tok");
  EXPECT_EQ(reqs[1].header("X-CSRF-Token"), "tok");
  EXPECT_EQ(reqs[1].header("Cookie"), "sid=anon");
}

TEST(Endpoints, StartLoginFailures) {
  {
    Service s;
    // An empty session object is still a successful probe; it just leaves the client without a
    // token. The failure comes from the next answer, which has a poll secret but no code.
    s.routes["/api/v1/session"] = jsonReply(200, "{}");
    s.routes["/login/app/start"] = jsonReply(200, R"({"poll_secret":"S"})");
    auto r = s.client()->startLogin();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "сервер не выдал код входа");
    EXPECT_EQ(s.sent()[1].body, "");  // no token known: an empty form
  }
  {
    Service s;
    s.routes["/api/v1/session"] = reply(500, "<html>");
    auto r = s.client()->startLogin();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "ошибка сервера 500");
    EXPECT_EQ(s.sent().size(), 1u);  // no start request after a failed probe
  }
  {
    // Declared outside the inner block so the number outlives the server. Once that block ends,
    // the login is aimed at a port its server has left.
    int port;
    {
      Service gone;
      port = gone.server.port();
    }
    auto client = Client::create("http://127.0.0.1:" + std::to_string(port), {});
    auto r = (*client)->startLogin();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "нет связи с 127.0.0.1:" + std::to_string(port));
  }
}

TEST(Endpoints, PollLoginSendsCodeThenSecret) {
  Service s;
  s.routes["/login/app/poll"] = jsonReply(200, R"({"status":"approved","claim":"C/1"})");
  loginStart start;
  // Both values need form escaping: the space becomes +, & becomes %26 and = becomes %3D. Left
  // raw, the secret's & would end the parameter early.
  start.Code = "a b";
  start.PollSecret = "s&=1";
  auto r = s.client()->pollLogin(start);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, "approved");
  EXPECT_EQ(r->Claim, "C/1");
  EXPECT_EQ(s.sent()[0].target, "/login/app/poll?code=a+b&secret=s%26%3D1");
}

TEST(Endpoints, ClaimLoginEscapesTheTokenAndTakesRedirectsAsSuccess) {
  Service s;
  s.routes["/login/app/claim"] =
      reply(302, "<html>", {{"Location", "/"}, {"Set-Cookie", "sid=real; Path=/; HttpOnly"}});
  auto client = s.client();
  ASSERT_TRUE(client->claimLogin("a+b/c d"));
  // A literal + must become %2B, since a bare + in a query stands for a space, as the one before
  // "d" does.
  EXPECT_EQ(s.sent()[0].target, "/login/app/claim?token=a%2Bb%2Fc+d");
  EXPECT_EQ(client->cookies(), (std::vector<savedCookie>{{"sid", "real"}}));

  // The same client now meets refusals: 403 becomes the general server error with its number,
  // while 401 is reported as a need to log in.
  s.routes["/login/app/claim"] = reply(403, "");
  auto r = client->claimLogin("t");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "ошибка сервера 403");
  s.routes["/login/app/claim"] = reply(401, "");
  EXPECT_TRUE(isNeedLogin(client->claimLogin("t").error()));
}

TEST(Endpoints, MeNeedsAUserId) {
  struct Case {
    std::string body;
    bool needLogin;
  };
  const Case cases[] = {
      {R"({"user":{"id":"u1","username":"ivan","name":"Иван"},"ws_token":"w","ws_url":"wss://x/ws"})",
       false},
      {R"({"user":{"id":"","username":"ivan"}})", true},
      {R"({"ws_token":"w"})", true},
      {R"({"user":null})", true},
  };
  for (const auto& c : cases) {
    Service s;
    s.routes["/api/v1/me"] = jsonReply(200, c.body);
    auto r = s.client()->me();
    // A 200 answer without a usable user id must count as not signed in, whether the id is empty
    // or the user is missing or null. The && keeps error() from being read on a success.
    EXPECT_EQ(!r && isNeedLogin(r.error()), c.needLogin) << c.body;
    if (r) {
      EXPECT_EQ(r->User.Name, "Иван");
      EXPECT_EQ(r->WSToken, "w");
      EXPECT_EQ(r->WSURL, "wss://x/ws");
    }
  }
}

TEST(Endpoints, ChatsDecodesTheListAndToleratesNoList) {
  for (const std::string body : {R"({"chats":null})", "{}", R"({"chats":[]})"}) {
    Service s;
    s.routes["/api/v1/chats"] = jsonReply(200, body);
    auto r = s.client()->chats();
    ASSERT_TRUE(r) << body;
    // The list is reached through a pointer, so it has to be set even when the answer holds null
    // or has no such member.
    EXPECT_TRUE(r->chats->empty()) << body;
  }
  Service s;
  s.routes["/api/v1/chats"] = jsonReply(200, R"({"chats":[
      {"id":"c1","title":"Команда","kind":"group","is_group":true,"preview":"привет",
       "last_id":"m9","last_mine":true,"last_ts":1700000000,"unread":3,"muted":true,
       "pinned":true,"draft":"черновик","can_send":true},
      {"id":"c2","title":"Аня","peer":{"id":"u2","username":"anya","online":true}}]})");
  auto r = s.client()->chats();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->chats->size(), 2u);
  const Chat g = r->chats->at(0);
  EXPECT_EQ(g.Title, "Команда");
  EXPECT_TRUE(g.IsGroup && g.LastMine && g.Muted && g.Pinned && g.CanSend);
  EXPECT_EQ(g.Unread, 3);
  EXPECT_EQ(g.LastTS, 1700000000);
  EXPECT_EQ(g.Draft, "черновик");
  // A missing peer stays an empty optional instead of a blank user, which is how the group differs
  // from the second chat here.
  EXPECT_FALSE(g.Peer.has_value());
  ASSERT_TRUE(r->chats->at(1).Peer.has_value());
  EXPECT_EQ(r->chats->at(1).Peer->Username, "anya");
  EXPECT_TRUE(r->chats->at(1).Peer->Online);
}

TEST(Endpoints, MessagesQueryOrderAndUsersNeverAbsent) {
  Service s;
  s.routes["/api/v1/messages"] = jsonReply(200, R"({"chat":{"id":"c 1"},"messages":[]})");
  auto client = s.client();
  auto r = client->messages("c 1", "");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Users.empty());
  ASSERT_TRUE(client->messages("c/1", "m5"));
  auto reqs = s.sent();
  // Parameters come out sorted by name, not in argument order, so before precedes cid in the
  // second request. An empty before is left out entirely, while the limit is sent both times.
  EXPECT_EQ(reqs[0].target, "/api/v1/messages?cid=c+1&limit=60");
  EXPECT_EQ(reqs[1].target, "/api/v1/messages?before=m5&cid=c%2F1&limit=60");
}

TEST(Endpoints, MessagesDecodesEveryMember) {
  Service s;
  s.routes["/api/v1/messages"] = jsonReply(200, R"({
    "chat":{"id":"c1","title":"Аня","is_group":false,"members":2,"can_send":true,
            "peer":{"online":false,"presence":"был(а) вчера"}},
    "messages":[{"id":"m1","sender_id":"u2","mine":false,"kind":"text","text":"Привет",
      "e2e":false,"media":[{"type":"voice","name":"v.ogg","duration":12.5}],
      "reply":{"id":"m0","sender_id":"u1","text":"ты тут?","kind":"voice",
               "fragment":{"start":1.5,"end":4}},
      "reactions":[{"emoji":"👍","count":2}],"ts":1700000100,"edited":true,
      "deleted":false,"forwarded":true}],
    "users":{"u2":{"id":"u2","username":"anya","name":"Аня"}},
    "peer_read_ts":1700000000,"has_more":true})");
  auto r = s.client()->messages("c1", "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Chat.Members, 2);
  ASSERT_TRUE(r->Chat.Peer.has_value());
  EXPECT_EQ(r->Chat.Peer->Presence, "был(а) вчера");
  ASSERT_EQ(r->Messages.size(), 1u);
  const Message& m = r->Messages[0];
  EXPECT_EQ(m.Text, "Привет");
  ASSERT_EQ(m.Media.size(), 1u);
  EXPECT_EQ(m.Media[0].Duration, 12.5);
  ASSERT_TRUE(m.Reply.has_value());
  ASSERT_TRUE(m.Reply->Fragment.has_value());
  // The fragment's end is written as the integer 4 in the answer and must still fill a
  // floating-point member.
  EXPECT_EQ(m.Reply->Fragment->End, 4.0);
  EXPECT_EQ(m.Reactions.at(0).Emoji, "👍");
  EXPECT_TRUE(m.Edited && m.Forwarded && !m.Deleted);
  EXPECT_EQ(r->Users.at("u2").Name, "Аня");
  EXPECT_EQ(r->PeerRead, 1700000000);
  EXPECT_TRUE(r->HasMore);
}

TEST(Endpoints, SendFormAndAnswers) {
  Service s;
  s.routes["/api/v1/session"] = jsonReply(200, R"({"csrf":"T"})");
  s.routes["/api/v1/send"] = jsonReply(200, R"({"ok":true})");
  auto client = s.client();
  ASSERT_TRUE(client->send("c1", "привет, мир", ""));
  Me probe;  // any answer with a token will do
  // This request is made for its side effect: the client picks up the token from the answer,
  // whatever record is being filled. It also takes index 1 among the requests, which is why the
  // second send is checked at index 2.
  ASSERT_TRUE(client->doRequest("GET", "/api/v1/session", nullptr, &probe));
  ASSERT_TRUE(client->send("c1", "да", "m7"));
  auto reqs = s.sent();
  EXPECT_EQ(reqs[0].body, "cid=c1&text=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82%2C+%D0%BC%D0%B8%D1%80");
  // The underscore sorts before lowercase letters, so the token leads the form. The reply id
  // appears only when it isn't empty, and Cyrillic text is escaped byte by byte as UTF-8, two
  // bytes a letter.
  EXPECT_EQ(reqs[2].body, "_csrf=T&cid=c1&reply_to=m7&text=%D0%B4%D0%B0");

  s.routes["/api/v1/send"] = reply(200, "");
  // Status 200 alone doesn't make a send succeed. An empty body yields the general error with the
  // status, while a refusal carrying a message yields that message unchanged.
  EXPECT_EQ(client->send("c1", "x", "").error().text(), "ошибка сервера 200");
  s.routes["/api/v1/send"] = jsonReply(200, R"({"ok":false,"message":"Чат только для чтения"})");
  EXPECT_EQ(client->send("c1", "x", "").error().text(), "Чат только для чтения");
}

TEST(Endpoints, MarkReadAndLogoutDropTheirErrors) {
  Service s;
  s.routes["/api/v1/read"] = reply(500, "");
  s.routes["/logout"] = reply(302, "", {{"Location", "/"}});
  auto client = s.client();
  client->markRead("c1");
  client->logout();
  s.routes["/logout"] = reply(500, "");
  client->logout();
  auto reqs = s.sent();
  // Exactly three requests for three calls: the failed ones aren't repeated and the logout
  // redirect isn't followed, as either would add another entry.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/v1/read");
  EXPECT_EQ(reqs[0].body, "cid=c1");
  EXPECT_EQ(reqs[1].target, "/logout");
  EXPECT_EQ(reqs[1].body, "");
  // The form content type is sent even though the body is empty for lack of a token.
  EXPECT_EQ(reqs[1].header("Content-Type"), "application/x-www-form-urlencoded");
}

}  // namespace
}  // namespace nemta
