// The request layer against a recording server: headers, the envelope and
// failure rules, the CSRF token, cookies and concurrent use.
#include "api/client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "api/version.hpp"
#include "support/env.hpp"
#include "support/http_server.hpp"

namespace nemta {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::jsonReply;
using testing::reply;

using namespace std::chrono_literals;

// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After a
// failed create the caller gets a null pointer. Tests that wait for an answer that never comes
// pass a shorter timeout than the five seconds here.
std::shared_ptr<Client> makeClient(const std::string& host, std::vector<savedCookie> cookies = {},
                                   std::chrono::milliseconds timeout = 5s) {
  auto c = Client::create(host, cookies, ClientOptions{timeout});
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().text());
  return c ? *c : nullptr;
}

// `N` is an integer so that the failure table can offer it values that do not fit: "1" in quotes,
// 1.5 and 1e999.
struct Payload {
  std::string Name;
  std::int64_t N = 0;
  static constexpr auto jsonFields() {
    return std::array{json::field<&Payload::Name>("name"), json::field<&Payload::N>("n")};
  }
};

// Turns a result into one string that a table can hold. The login case is told by its kind, before
// the text is looked at, so its wording does not matter to the tests.
std::string outcome(const Result<void>& r) {
  if (r) return "ok";
  if (isNeedLogin(r.error())) return "need-login";
  return "error: " + r.error().text();
}

TEST(Client, RefusesAddressesWithoutHost) {
  struct Case {
    std::string host;
    std::string want;
  };
  const Case cases[] = {
      {"nemta.example", "неверный адрес сервера: \"nemta.example\""},
      {"", "неверный адрес сервера: \"\""},
      {"localhost:8080", "неверный адрес сервера: \"localhost:8080\""},
      {"http://", "неверный адрес сервера: \"http://\""},
      {"http:///x", "неверный адрес сервера: \"http:///x\""},
      {"https://?q", "неверный адрес сервера: \"https://?q\""},
      {"a\tb", "неверный адрес сервера: \"a\\tb\""},
  };
  for (const auto& c : cases) {
    auto client = Client::create(c.host, {});
    // Must stop the test here: error() may not be called on a result that holds a value.
    ASSERT_FALSE(client.has_value()) << c.host;
    EXPECT_EQ(client.error().text(), c.want);
  }
}

TEST(Client, JoinsBaseAndPathAndSendsTheServiceHeaders) {
  HttpServer server([](const HttpRequest&) { return jsonReply(200, R"({"name":"x"})"); });
  // Slashes at the end of the base must not double the one that starts the path: "//" gives
  // /api/v1/me, and "/prefix/" gives /prefix/api/v1/me.
  for (const std::string& host : {server.url() + "//", server.url() + "/prefix/"}) {
    auto client = makeClient(host);
    Payload out;
    ASSERT_TRUE(client->doRequest("GET", "/api/v1/me", nullptr, &out));
    EXPECT_EQ(out.Name, "x");
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/api/v1/me");
  EXPECT_EQ(reqs[1].target, "/prefix/api/v1/me");
  const HttpRequest& r = reqs[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.header("User-Agent"), userAgent());
  EXPECT_EQ(r.header("Accept"), "application/json");
  EXPECT_EQ(r.header("X-Requested-With"), "XMLHttpRequest");
  // The count matters as well as the value: a default header of the transport must be replaced,
  // not sent beside ours.
  for (const char* h : {"User-Agent", "Accept", "X-Requested-With"})
    EXPECT_EQ(r.headerCount(h), 1);
  // No answer has given a token yet and there is no form, so the headers that belong to them are
  // left out.
  EXPECT_EQ(r.headerCount("X-CSRF-Token"), 0);
  EXPECT_EQ(r.headerCount("Content-Type"), 0);
  EXPECT_EQ(r.body, "");
}

TEST(Client, UserAgentNamesVersionSystemAndArchitecture) {
#if defined(__linux__) && defined(__x86_64__)
  // The exact text is checked only where the system and architecture are known at compile time;
  // elsewhere only the start is.
  EXPECT_EQ(userAgent(), fmt::format("NemtaCLI/{} (Linux; amd64)", kVersion));
#else
  EXPECT_TRUE(userAgent().starts_with(fmt::format("NemtaCLI/{} (", kVersion)));
#endif
}

TEST(Client, FollowsTheFailureTable) {
  const std::string html = "<html><body>войдите</body></html>";
  // `withOut` chooses the overload: with a target the body is decoded and judged, without one only
  // the status counts.
  struct Case {
    const char* name;
    HttpReply answer;
    bool withOut;
    std::string want;
  };
  // The order of the rules shows in the pairs. 401 means a login whatever the body holds. With a
  // target, a body that decodes wins over the status, so 500 with JSON is "ok"; one that does not
  // decode is a server error, or a login on a redirect. Without a target, 302 passes, and 404 and
  // 500 fail. An envelope with ok false fails with its message, else its error code, except that
  // "auth" means a login. The cut body promises 100 bytes and sends 8: its head did arrive, so the
  // error names status 200 and not a lost connection.
  const Case cases[] = {
      {"401 with out", jsonReply(401, R"({"name":"x"})"), true, "need-login"},
      {"401 without out", reply(401, ""), false, "need-login"},
      {"302 HTML with out", reply(302, html, {{"Location", "/login"}}), true, "need-login"},
      {"302 HTML without out", reply(302, html, {{"Location", "/login"}}), false, "ok"},
      {"302 JSON with out", jsonReply(302, R"({"name":"x"})"), true, "ok"},
      {"500 JSON with out", jsonReply(500, R"({"name":"x"})"), true, "ok"},
      {"500 HTML with out", reply(500, html), true, "error: ошибка сервера 500"},
      {"500 without out", jsonReply(500, "{}"), false, "error: ошибка сервера 500"},
      {"404 without out", reply(404, ""), false, "error: ошибка сервера 404"},
      {"204 without out", reply(204, ""), false, "ok"},
      {"200 empty with out", reply(200, ""), true, "error: ошибка сервера 200"},
      {"400 JSON with out", jsonReply(400, R"({"name":"x"})"), true, "ok"},
      {"wrong type with out", jsonReply(200, R"({"n":"1"})"), true, "error: ошибка сервера 200"},
      {"wrong type, 302", jsonReply(302, R"({"n":1.5})"), true, "need-login"},
      {"auth", jsonReply(200, R"({"ok":false,"error":"auth","message":"Войдите"})"), true,
       "need-login"},
      {"message first", jsonReply(200, R"({"ok":false,"error":"e","message":"нельзя"})"), true,
       "error: нельзя"},
      {"error when no message", jsonReply(403, R"({"ok":false,"error":"forbidden"})"), true,
       "error: forbidden"},
      {"both empty", jsonReply(200, R"({"ok":false})"), true, "error: "},
      {"ok true", jsonReply(200, R"({"ok":true})"), true, "ok"},
      {"ok of a wrong type", jsonReply(200, R"({"ok":"false","message":"m"})"), true, "ok"},
      {"trailing data", jsonReply(200, R"({"name":"x"} {})"), true, "error: ошибка сервера 200"},
      {"deep nesting", jsonReply(200, std::string(1000000, '[') + std::string(1000000, ']')), true,
       "error: ошибка сервера 200"},
      {"number out of range", jsonReply(200, R"({"n":1e999})"), true, "error: ошибка сервера 200"},
      {"cut body",
       {HttpReply::Kind::kAnswer, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"name\":", true},
       true,
       "error: ошибка сервера 200"},
  };
  // A server and a client for each row, so no cookie or token of one answer can affect the next.
  for (const auto& c : cases) {
    HttpServer server([&](const HttpRequest&) { return c.answer; });
    auto client = makeClient(server.url());
    Payload out;
    auto r = c.withOut ? client->doRequest("GET", "/x", nullptr, &out)
                       : client->doRequest("GET", "/x", nullptr);
    EXPECT_EQ(outcome(r), c.want) << c.name;
  }
}

// A connection closed before the head, or a head that never comes within
// the limit: no answer, so no save either.
void expectNoConnection(const HttpReply& answer) {
  HttpServer server([&](const HttpRequest&) { return answer; });
  // The base has a path so that the expected message shows it is left out: only host and port are
  // named. The short limit keeps the case of a hanging server quick.
  auto client = makeClient(server.url() + "/base", {}, 300ms);
  int saves = 0;
  client->setSaveHook([&] { ++saves; });
  Payload out;
  auto r = client->doRequest("GET", "/x", nullptr, &out);
  EXPECT_EQ(outcome(r), "error: нет связи с 127.0.0.1:" + std::to_string(server.port()));
  // The hook belongs to answers; a request that got none must not run it.
  EXPECT_EQ(saves, 0);
}

TEST(Client, HeadThatNeverComesEndsAtTheLimit) {
  expectNoConnection(testing::hang());
}

TEST(Client, NoAnswerHeadNamesHostAndPortOnly) {
  expectNoConnection(testing::drop());
  // Nothing listens on this port once the server is gone.
  int port;
  {
    // The server is started only to learn a free port, and the end of the block closes it again.
    HttpServer gone([](const HttpRequest&) { return reply(200, ""); });
    port = gone.port();
  }
  // By name this time: the message must give the host as the address has it, not the IP it
  // resolves to.
  auto client = makeClient("http://localhost:" + std::to_string(port));
  EXPECT_EQ(outcome(client->doRequest("GET", "/x", nullptr)),
            "error: нет связи с localhost:" + std::to_string(port));
}

// Whether the service may have acted: a request that went out and met no
// answer may have; one that found nobody listening cannot.
void expectAnswerLost(const HttpReply& answer) {
  // A form sent by POST, since a lost answer matters where the service may already have acted on
  // the request.
  const Form form{{"text", {"привет"}}};
  HttpServer server([&](const HttpRequest&) { return answer; });
  auto client = makeClient(server.url(), {}, 300ms);
  auto r = client->doRequest("POST", "/send", &form);
  ASSERT_FALSE(r);
  EXPECT_TRUE(isAnswerLost(r.error()));
  // The text is the same as for a server that was never reached, so callers have to ask
  // isAnswerLost() to tell the two apart.
  EXPECT_EQ(r.error().text(), "нет связи с 127.0.0.1:" + std::to_string(server.port()));
}

TEST(Client, AConnectionCutAfterTheRequestIsAnAnswerLost) {
  expectAnswerLost(testing::drop());
  int port;
  {
    HttpServer gone([](const HttpRequest&) { return reply(200, ""); });
    port = gone.port();
  }
  auto client = makeClient("http://127.0.0.1:" + std::to_string(port));
  const Form form{{"text", {"привет"}}};
  auto r = client->doRequest("POST", "/send", &form);
  ASSERT_FALSE(r);
  // Nobody was listening, so the form cannot have been acted on: it counts as no answer, but not
  // as an answer lost.
  EXPECT_FALSE(isAnswerLost(r.error()));
  EXPECT_TRUE(isNoAnswer(r.error()));
}

TEST(Client, AHeadThatNeverComesAfterTheRequestIsAnAnswerLost) {
  expectAnswerLost(testing::hang());
}

// A kept-alive connection that the server closes on the next request: the
// transport may try a read again on a fresh one, never a send.
TEST(Client, AFormIsNeverSentTwiceByTheTransport) {
  // The GET is answered and leaves a connection to reuse; the POST is read and then dropped. That
  // is the situation in which a transport is tempted to send again by itself.
  HttpServer server([](const HttpRequest& req) {
    return req.method == "GET" ? reply(200, "{}") : testing::drop();
  });
  auto client = makeClient(server.url());
  const Form form{{"text", {"раз"}}};
  ASSERT_TRUE(client->doRequest("GET", "/first", nullptr));
  // The failure has to reach the caller, not be hidden by a second attempt.
  EXPECT_FALSE(client->doRequest("POST", "/send", &form));
  int posts = 0;
  for (const HttpRequest& req : server.requests())
    posts += req.method == "POST" ? 1 : 0;
  // Counted on the server's side, where a repeated send would show as a second POST even if the
  // client reported only one.
  EXPECT_EQ(posts, 1);
}

TEST(Client, BodyIsCutAtEightMebibytes) {
  // Valid JSON in the first 8 MiB, garbage after: only a cut body decodes.
  std::string body = R"({"name":"big"})";
  // Blanks after the object are valid JSON, so the padding up to exactly 8 MiB does not harm the
  // decode. The x's after it would make it fail as trailing data, were any of them kept.
  body.resize(8 * 1024 * 1024, ' ');
  body += std::string(1024 * 1024, 'x');
  HttpServer server([&](const HttpRequest&) { return jsonReply(200, body); });
  auto client = makeClient(server.url());
  Payload out;
  auto r = client->doRequest("GET", "/x", nullptr, &out);
  // The cut is silent: a body over the limit is no error in itself.
  EXPECT_EQ(outcome(r), "ok");
  EXPECT_EQ(out.Name, "big");
}

TEST(Client, InvalidTextInAnAnswerBecomesReplacementCharacters) {
  // The one byte 0xFF is not valid UTF-8. The answer must still decode, with U+FFFD in its place,
  // rather than fail.
  HttpServer server([](const HttpRequest&) { return jsonReply(200, "{\"name\":\"a\xff\"}"); });
  auto client = makeClient(server.url());
  Payload out;
  ASSERT_TRUE(client->doRequest("GET", "/x", nullptr, &out));
  EXPECT_EQ(out.Name, "a\uFFFD");
}

TEST(Client, SaveHookRunsForEveryAnswerBeforeItsChecks) {
  // The handler reads this by reference; it changes only between requests, when no answer is being
  // made.
  int status = 200;
  HttpServer server([&](const HttpRequest&) { return jsonReply(status, "{}"); });
  auto client = makeClient(server.url());
  std::vector<std::string> events;
  // The hook and the loop write to one list, so the order of the entries tells which came first.
  client->setSaveHook([&] { events.push_back("save"); });
  for (int s : {200, 401, 500, 302}) {
    status = s;
    Payload out;
    auto r = client->doRequest("GET", "/x", nullptr, &out);
    events.push_back(outcome(r));
  }
  // The 401 is the telling case: "save" stands before "need-login", so the cookies of a refused
  // answer can be kept too.
  EXPECT_EQ(events, (std::vector<std::string>{"save", "ok", "save", "need-login", "save", "ok",
                                              "save", "ok"}));
}

TEST(Client, CsrfTokenFollowsTheAnswers) {
  // The body of the next answer, set before each request. A token in it can show only in the
  // requests after that one.
  std::string next;
  HttpServer server([&](const HttpRequest&) { return jsonReply(200, next); });
  auto client = makeClient(server.url());
  Payload out;
  // The keys are given out of order on purpose; the bodies below have them sorted.
  const Form form{{"text", {"a b"}}, {"cid", {"c1"}}};

  // Before any token: neither field nor header.
  next = R"({"csrf":"t1"})";
  ASSERT_TRUE(client->doRequest("POST", "/send", &form, &out));
  // A token in a failed answer still replaces the old one.
  next = R"({"ok":false,"message":"no","csrf":"t2"})";
  EXPECT_FALSE(client->doRequest("POST", "/send", &form, &out));
  // Without out the answer is not read, so its token is ignored.
  next = R"({"csrf":"t3"})";
  EXPECT_TRUE(client->doRequest("POST", "/send", &form));
  // An empty token keeps the old one.
  next = R"({"csrf":""})";
  EXPECT_TRUE(client->doRequest("GET", "/x", nullptr, &out));
  EXPECT_EQ(client->csrf(), "t2");

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  // The first request went out before any answer, so it has neither the _csrf field nor the
  // header.
  EXPECT_EQ(reqs[0].body, "cid=c1&text=a+b");
  EXPECT_EQ(reqs[0].headerCount("X-CSRF-Token"), 0);
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // With a token the form gains a _csrf field, which sorts before cid because "_" comes before the
  // small letters, and the same token goes in the header.
  EXPECT_EQ(reqs[1].body, "_csrf=t1&cid=c1&text=a+b");
  EXPECT_EQ(reqs[1].header("X-CSRF-Token"), "t1");
  // Still t2 after the failed answer that brought it. The answer to this request offers t3, but it
  // is not decoded, so the next request carries t2 again.
  EXPECT_EQ(reqs[2].body, "_csrf=t2&cid=c1&text=a+b");
  EXPECT_EQ(reqs[3].header("X-CSRF-Token"), "t2");
  // A GET carries the token in the header, but has no form and so no content type.
  EXPECT_EQ(reqs[3].headerCount("Content-Type"), 0);
}

TEST(Client, FormEncodingEscapesAndSortsKeys) {
  // Keys sort by byte: "Z", then "_", then the small letters. The two values of "b" keep their
  // order, and an empty value still writes "Z=". A blank becomes "+", so a real plus has to become
  // %2B; "é" is escaped as its two UTF-8 bytes.
  const Form form{{"b", {"1", "2"}}, {"a", {"x y+z/é~"}}, {"_csrf", {"t"}}, {"Z", {""}}};
  EXPECT_EQ(encodeForm(form), "Z=&_csrf=t&a=x+y%2Bz%2F%C3%A9~&b=1&b=2");
  EXPECT_EQ(queryEscape("-_.~ +/&=?%"), "-_.~+%2B%2F%26%3D%3F%25");
}

TEST(Client, CookiesSetByOneAnswerGoWithTheNext) {
  HttpServer server([](const HttpRequest& r) {
    // Two cookies for the whole site and one for /api only, set by a redirect, whose cookies count
    // like those of other answers.
    if (r.target == "/login") {
      return reply(302, "",
                   {{"Set-Cookie", "sid=abc; Path=/; HttpOnly"},
                    {"Set-Cookie", "pref=ru; Path=/"},
                    {"Set-Cookie", "narrow=1; Path=/api"}});
    }
    return jsonReply(200, "{}");
  });
  auto client = makeClient(server.url());
  ASSERT_TRUE(client->doRequest("GET", "/login", nullptr));
  ASSERT_TRUE(client->doRequest("GET", "/api/v1/me", nullptr));
  ASSERT_TRUE(client->doRequest("GET", "/other", nullptr));
  auto reqs = server.requests();
  EXPECT_EQ(reqs[0].headerCount("Cookie"), 0);
  // Longer paths first, then in the order they were set.
  EXPECT_EQ(reqs[1].header("Cookie"), "narrow=1; sid=abc; pref=ru");
  // /other lies outside /api, so the narrow cookie stays behind.
  EXPECT_EQ(reqs[2].header("Cookie"), "sid=abc; pref=ru");

  // The jar's cookies for the base address, in the order it sends them.
  const auto saved = client->cookies();
  // The base address has no path, so the cookie for /api does not match it and is not listed.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0], (savedCookie{"sid", "abc"}));
  EXPECT_EQ(saved[1], (savedCookie{"pref", "ru"}));
}

TEST(Client, SavedCookiesAreSentAndRoundTrip) {
  HttpServer server([](const HttpRequest&) { return jsonReply(200, "{}"); });
  // Neither sorted by name nor reversed, so a jar that reorders its cookies would be noticed.
  const std::vector<savedCookie> saved = {
      {"sid", "s1"}, {"csrftoken", "c1"}, {"b", "2"}, {"a", "1"}, {"c", "3"}};
  auto client = makeClient(server.url(), saved);
  ASSERT_TRUE(client->doRequest("GET", "/x", nullptr));
  const std::string sent = server.requests().at(0).header("Cookie");
  // All for the whole site: in the order of the list.
  EXPECT_EQ(sent, "sid=s1; csrftoken=c1; b=2; a=1; c=3");
  EXPECT_EQ(client->cookies(), saved);

  // What cookies() gives restores a jar that sends the same header.
  auto again = makeClient(server.url(), client->cookies());
  // A second client on the same server: its header can come only from the list it was given.
  ASSERT_TRUE(again->doRequest("GET", "/x", nullptr));
  EXPECT_EQ(server.requests().at(1).header("Cookie"), sent);
  // Jars are not shared: a client made without cookies has none, though two others have used this
  // server.
  EXPECT_TRUE(makeClient(server.url())->cookies().empty());
}

TEST(Client, CookiesListsTheSendOrderAfterAnswersChangeTheJar) {
  int round = 0;
  HttpServer server([&](const HttpRequest&) {
    // The first answer replaces a cookie that is already there, the second adds a new one, and the
    // third changes nothing. So the third request shows the jar as both changes left it, and the
    // jar is still the same when it is listed.
    ++round;
    if (round == 1) return jsonReply(200, "{}", {{"Set-Cookie", "a=new; Path=/"}});
    if (round == 2) return jsonReply(200, "{}", {{"Set-Cookie", "d=4; Path=/"}});
    return jsonReply(200, "{}");
  });
  auto client = makeClient(server.url(), {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(client->doRequest("GET", "/x", nullptr));
  const std::string sent = server.requests().back().header("Cookie");
  std::string listed;
  for (const auto& c : client->cookies()) {
    // Joined the way a Cookie header is. The test does not fix the order itself, only that
    // cookies() and the header agree on it.
    listed += (listed.empty() ? "" : "; ") + c.Name + "=" + c.Value;
  }
  EXPECT_EQ(listed, sent);
}

// A Set-Cookie line without a name sets nothing: libcurl's jar made a
// cookie "Path" of "; Path=/", and the service then saw no session.
TEST(Client, NamelessSetCookieLinesSetNothing) {
  HttpServer server([](const HttpRequest& r) {
    // Two lines without a name, one with a value and one with attributes only, come before a good
    // one, which must still be taken.
    if (r.target == "/set") {
      return jsonReply(200, "{}",
                       {{"Set-Cookie", "=v; Path=/"},
                        {"Set-Cookie", "; Path=/; HttpOnly"},
                        {"Set-Cookie", "sid=abc; Path=/"}});
    }
    return jsonReply(200, "{}");
  });
  auto client = makeClient(server.url());
  ASSERT_TRUE(client->doRequest("GET", "/set", nullptr));
  ASSERT_TRUE(client->doRequest("GET", "/next", nullptr));
  EXPECT_EQ(server.requests().at(1).header("Cookie"), "sid=abc");
  EXPECT_EQ(client->cookies(), (std::vector<savedCookie>{{"sid", "abc"}}));
}

TEST(Client, ReplacedCookieKeepsOneEntry) {
  int round = 0;
  HttpServer server([&](const HttpRequest&) {
    ++round;
    return jsonReply(200, "{}", {{"Set-Cookie", "sid=v" + std::to_string(round) + "; Path=/"}});
  });
  auto client = makeClient(server.url(), {{"sid", "v0"}, {"x", "1"}});
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(client->doRequest("GET", "/x", nullptr));
  // The third request leaves before the third answer, so it carries v2 while the jar ends with v3.
  // The new value takes the old one's place, ahead of x, and adds no second sid.
  EXPECT_EQ(server.requests().back().header("Cookie"), "sid=v2; x=1");
  EXPECT_EQ(client->cookies(), (std::vector<savedCookie>{{"sid", "v3"}, {"x", "1"}}));
}

// Many threads on one Client while the server rotates a cookie and the CSRF
// token on every answer: no cookie is lost and every request carries a
// token the server handed out. Also run under ThreadSanitizer.
TEST(Client, ManyThreadsShareOneClient) {
  // Guards `serial` and `issued`, as requests from several threads may reach the handler at once.
  std::mutex mu;
  int serial = 0;
  std::set<std::string> issued;
  HttpServer server([&](const HttpRequest& r) {
    std::lock_guard lock(mu);
    const std::string token = "t" + std::to_string(++serial);
    issued.insert(token);
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Set-Cookie", "rot=" + token + "; Path=/"}};
    // The part after "/set?" (five characters) names the cookie: "/set?c3" sets c3=1.
    if (r.target.starts_with("/set?")) {
      headers.emplace_back("Set-Cookie", r.target.substr(5) + "=1; Path=/");
    }
    return jsonReply(200, R"({"csrf":")" + token + R"("})", headers);
  });
  auto client = makeClient(server.url());
  std::atomic<int> saves{0};
  // The hook calls back into the client, as a real save would, so it must not run under a lock
  // that cookies() waits for. The counter is atomic because several requests can end at the same
  // time.
  client->setSaveHook([&] {
    client->cookies();
    ++saves;
  });
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Payload out;
      const Form form{{"n", {std::to_string(t)}}};
      // A thread's own cookie is set once, at the start. The requests after it keep changing `rot`
      // in the same jar, so an update that wrote back an old copy of the jar would lose a cookie.
      EXPECT_TRUE(client->doRequest("GET", "/set?c" + std::to_string(t), nullptr, &out));
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(client->doRequest("POST", "/send", &form, &out));
      }
    });
  }
  for (auto& th : threads)
    th.join();

  // One save for each answer: 8 threads with 1 GET and 25 POSTs each make 208.
  EXPECT_EQ(saves.load(), kThreads * (kRounds + 1));
  std::set<std::string> names;
  for (const auto& c : client->cookies())
    names.insert(c.Name);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(names.contains("c" + std::to_string(t)));
  EXPECT_TRUE(names.contains("rot"));
  for (const auto& r : server.requests()) {
    const std::string token = r.header("X-CSRF-Token");
    // Requests sent before the first answer came have no token yet. The others must carry one
    // whole token from the server, never a mix of two.
    if (!token.empty()) {
      EXPECT_TRUE(issued.contains(token)) << token;
    }
  }
}

// The proxy the environment names carries the requests (an absolute
// target on the proxy's side), except for the hosts no_proxy names.
TEST(Client, RequestsGoThroughTheProxyTheEnvironmentNames) {
  // Answers in the service's place: the name service.invalid does not resolve, so an answer can
  // come only through the proxy.
  HttpServer proxy([](const HttpRequest&) { return jsonReply(200, R"({"user":{"id":"u1"}})"); });
  nemta::testing::setEnv("http_proxy", proxy.url());
  auto client = Client::create("http://service.invalid:81", {});
  ASSERT_TRUE(client);
  const auto r = (*client)->me();
  // Set after the client was made and used once; the next request must already heed it.
  nemta::testing::setEnv("no_proxy", "service.invalid");
  const auto direct = (*client)->me();
  // Both variables are removed before the first ASSERT that could end the test, or they would stay
  // set for the tests after it.
  nemta::testing::unsetEnv("no_proxy");
  nemta::testing::unsetEnv("http_proxy");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->User.ID, "u1");
  // Only the first request came here; the second one went around the proxy.
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://service.invalid:81/api/v1/me");
  ASSERT_FALSE(direct);  // straight to a host that does not exist
  EXPECT_EQ(direct.error().text(), "нет связи с service.invalid:81");
}

}  // namespace
}  // namespace nemta
