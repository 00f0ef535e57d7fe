// Browser sign-in, resume and the login and logout words, against a
// recording server with a fake clock: no test waits for real seconds.
#include "app/signin.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <limits>

#include "api/version.hpp"
#include "support/http_server.hpp"

namespace nemta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::jsonReply;
using testing::reply;

// Drives login, session, loginWord and logoutWord over HTTP against a scripted service in the same
// process. A full sign-in fetches a session, starts, polls until approved, claims a cookie and
// reads /api/v1/me, and tests script the later answers through the fields of FakeService. SignInIO
// replaces the clock, sleep, browser, output and line input; a sleep only moves the fake clock, so
// a sixty-second deadline passes at once. SetUp points the config folder at a fresh temporary
// directory, where the tests look for the saved session.
const char* const kUser = R"({"user":{"id":"u1","username":"ivan","name":"Иван"},)"
                          R"("ws_token":"w","ws_url":"ws://x/ws"})";

// A service whose sign-in answers a test scripts.
struct FakeService {
  // Held for the whole handler, which pops polls and copies the scripted replies. Tests set those
  // fields without it, so they do so only before or between sign-ins.
  std::mutex mu;
  std::deque<HttpReply> polls;  // one per poll; "pending" once they run out
  HttpReply start =
      jsonReply(200, R"({"code":"K","poll_secret":"S",)"
                     R"("confirm_url":"https://nemta.example/c?code=K","expires_in":60})");
  // The new sid comes on the redirect itself. The path list in the first test shows no request for
  // "/" after the claim, so the redirect is not followed.
  HttpReply claim = reply(302, "", {{"Location", "/"}, {"Set-Cookie", "sid=new; Path=/"}});
  HttpReply me = jsonReply(200, kUser);
  // Declared after the fields its handler uses, so they are built before the server starts and
  // destroyed after it has gone. The handler holds this, so the object must stay where it was
  // built.
  HttpServer server{[this](const HttpRequest& r) {
    std::lock_guard lock(mu);
    // Routes on the path alone; with no '?' find gives npos and substr keeps the whole target.
    const std::string path = r.target.substr(0, r.target.find('?'));
    if (path == "/api/v1/session") return jsonReply(200, R"({"csrf":"T"})");
    if (path == "/login/app/start") return start;
    if (path == "/login/app/poll") {
      if (polls.empty()) return jsonReply(200, R"({"status":"pending"})");
      HttpReply next = polls.front();
      polls.pop_front();
      return next;
    }
    if (path == "/login/app/claim") return claim;
    if (path == "/api/v1/me") {
      // Accepts any sid, whatever its value. A refusal is a 200 with ok:false rather than a 401,
      // so a test that wants one leaves sid out or scripts me.
      if (r.header("Cookie").find("sid=") == std::string::npos) {
        return jsonReply(200, R"({"ok":false,"error":"auth"})");
      }
      return me;
    }
    if (path == "/logout") return reply(302, "", {{"Location", "/"}});
    return reply(404, "");
  }};

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      out.push_back(r.target.substr(0, r.target.find('?')));
    return out;
  }
  int count(std::string_view path) const {
    int n = 0;
    for (const auto& p : paths())
      n += p == path ? 1 : 0;
    return n;
  }
};

// Doubled braces are literal ones for fmt. Without a second argument the reply still has a claim
// field, but an empty one.
HttpReply status(std::string_view s, std::string_view claim = "") {
  return jsonReply(200, fmt::format(R"({{"status":"{}","claim":"{}"}})", s, claim));
}

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "nemta-signin-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // Has to be set before a test saves or loads a session, or the real config folder would be
    // used.
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    // Lets the tests compare output without escape sequences; the colour test unsets it again.
    setenv("NO_COLOR", "1", 1);
    unsetenv("NEMTA_HOST");

    io_.now = [this] { return clock_; };
    // Moves the clock by exactly the time asked for and records it, so the polling loop sees time
    // pass without waiting.
    io_.sleep = [this](std::chrono::milliseconds d) {
      clock_ += d;
      slept_.push_back(d);
    };
    io_.openBrowser = [this](std::string_view url) {
      opened_.emplace_back(url);
      return browserWorks_;
    };
    io_.print = [this](std::string_view s) { out_ += s; };
    io_.readLine = [this] { ++linesRead_; };
    io_.client.timeout = 5s;
  }
  void TearDown() override {
    fs::remove_all(root_);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("NO_COLOR");
  }

  // Building a SessionFile writes nothing to disk: the failed sign-ins below leave no file, and
  // the logout test calls update() to get one.
  SessionFile file(std::vector<savedCookie> cookies = {}) {
    config c;
    c.Host = service_.server.url();
    c.Cookies = std::move(cookies);
    return SessionFile(c);
  }
  fs::path sessionPath() const { return fs::path(root_) / "nemta" / "session.json"; }

  // Turns success and failure into one string, so a table can hold either in a single column.
  std::string text(const Result<SignedIn>& r) const { return r ? "ok" : r.error().text(); }

  FakeService service_;
  SignInIO io_;
  // Not reset between sign-ins in one test, so a deadline has to be counted from the moment its
  // sign-in starts.
  std::chrono::steady_clock::time_point clock_{};
  std::vector<std::chrono::milliseconds> slept_;
  std::vector<std::string> opened_;
  bool browserWorks_ = true;
  std::string out_;
  int linesRead_ = 0;
  std::string root_;
};

TEST_F(SignInTest, ApprovedSignInPrintsEveryLineAndSavesTheSession) {
  service_.polls = {status("pending"), status("approved", "CL")};
  SessionFile f = file();
  auto r = login(f, io_);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->me.User.Username, "ivan");
  EXPECT_EQ(out_, "\n  Nemta для терминала " + std::string(kVersion) +
                      "\n\n"
                      "  Открыл браузер. Подтверди вход на странице Nemta.\n"
                      "\n  https://nemta.example/c?code=K\n\n"
                      "  Жду подтверждения… (Ctrl+C — отмена)\n"
                      "\r  ⠋ \r  ⠙ "
                      "\r  ✓ Вошёл как Иван (@ivan)\n\n");
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://nemta.example/c?code=K"}));
  // Two polls, two sleeps and two spinner frames: the pass that brings the approval sleeps first
  // as well.
  EXPECT_EQ(slept_, (std::vector<std::chrono::milliseconds>{2s, 2s}));

  const config saved = loadConfig();
  EXPECT_EQ(saved.Cookies, (std::vector<savedCookie>{{"sid", "new"}}));
  EXPECT_EQ(saved.User.Name, "Иван");
  EXPECT_EQ(fs::status(sessionPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Fixes the order of requests: /api/v1/me can come only after the claim, whose cookie the
  // service looks for there.
  EXPECT_EQ(service_.paths(),
            (std::vector<std::string>{"/api/v1/session", "/login/app/start", "/login/app/poll",
                                      "/login/app/poll", "/login/app/claim", "/api/v1/me"}));
}

TEST_F(SignInTest, ColoursFollowTheConsolePieces) {
  unsetenv("NO_COLOR");
  service_.polls = {status("approved", "CL")};
  SessionFile f = file();
  ASSERT_TRUE(login(f, io_));
  EXPECT_TRUE(out_.starts_with(fmt::format(
      "\n  \x1b[1m\x1b[38;5;135mNemta\x1b[0m для терминала \x1b[2m{}\x1b[0m\n\n", kVersion)));
  EXPECT_NE(out_.find("\n  \x1b[38;5;135mhttps://nemta.example/c?code=K\x1b[0m\n\n"),
            std::string::npos);
  EXPECT_NE(out_.find("\r  \x1b[38;5;135m⠋\x1b[0m "), std::string::npos);
  EXPECT_NE(out_.find("\r  \x1b[38;5;78m✓\x1b[0m Вошёл как \x1b[1mИван\x1b[0m (@ivan)"),
            std::string::npos);
}

TEST_F(SignInTest, SpinnerFramesOnlyOnATerminalAndNoneLeftAboveAnOutcome) {
  const std::string waiting = "  Жду подтверждения… (Ctrl+C — отмена)\n";
  struct Case {
    const char* name;
    bool spinner;
    std::deque<HttpReply> polls;
    std::string tail;  // what follows the waiting line
  };
  // The frame takes four columns. On a refusal eight blanks between two carriage returns wipe it,
  // so whatever is printed next starts on an empty line. A pipe gets neither frames nor blanks,
  // though the success line keeps its leading carriage return.
  const Case cases[] = {
      {"refused on a terminal",
       true,
       {status("pending"), status("denied")},
       "\r  ⠋ \r  ⠙ \r        \r"},
      {"refused into a pipe", false, {status("pending"), status("denied")}, ""},
      {"approved into a pipe",
       false,
       {status("approved", "CL")},
       "\r  ✓ Вошёл как Иван (@ivan)\n\n"},
  };
  for (const auto& c : cases) {
    service_.polls = c.polls;
    out_.clear();
    io_.spinner = c.spinner;
    SessionFile f = file();
    (void)login(f, io_);
    ASSERT_NE(out_.find(waiting), std::string::npos) << c.name;
    EXPECT_EQ(out_.substr(out_.find(waiting) + waiting.size()), c.tail) << c.name;
  }
  // A claim that fails after approval clears the frame too.
  service_.polls = {status("approved", "CL")};
  // Approval arrives while a frame is on screen, and the error leaves by another path than a
  // refusal does, so the wiping is checked here too.
  service_.claim = reply(500, "");
  out_.clear();
  io_.spinner = true;
  SessionFile f = file();
  EXPECT_FALSE(login(f, io_));
  EXPECT_TRUE(out_.ends_with("\r  ⠋ \r        \r")) << out_;
}

TEST_F(SignInTest, ManualTextWhenTheBrowserCannotStart) {
  // A browser that does not start changes only the text above the link; polling goes on to the
  // approval.
  browserWorks_ = false;
  service_.polls = {status("approved", "CL")};
  SessionFile f = file();
  ASSERT_TRUE(login(f, io_));
  EXPECT_NE(out_.find("  Открой ссылку в браузере, где ты вошёл в Nemta, и подтверди вход:\n"
                      "\n  https://nemta.example/c?code=K\n\n"),
            std::string::npos);
}

TEST_F(SignInTest, PollOutcomes) {
  const std::string timedOut = "время на подтверждение вышло — запусти nemta login ещё раз";
  struct Case {
    const char* name;
    std::deque<HttpReply> polls;
    std::string want;
    int pollsMade;
  };
  // expires_in is 60: thirty passes of two seconds.
  const Case cases[] = {
      {"denied", {status("pending"), status("denied")}, "вход отклонён на сайте", 2},
      {"expired", {status("expired")}, timedOut, 1},
      {"missing", {status("missing")}, timedOut, 1},
      {"statuses are case-sensitive", {status("Denied"), status("APPROVED", "c")}, timedOut, 30},
      {"approved without claim", {status("approved")}, timedOut, 30},
      {"failing polls", std::deque<HttpReply>(40, reply(500, "")), timedOut, 30},
      {"failing polls, then approved",
       {reply(500, ""), jsonReply(401, "{}"), status("approved", "c")},
       "ok",
       3},
  };
  // Only denied, expired, missing, and approved with a claim end the loop. An unknown word, an
  // approval with an empty claim, a 500 or a 401 uses up one pass like pending. A new service per
  // case starts the request count at zero.
  for (const auto& c : cases) {
    FakeService svc;
    svc.polls = c.polls;
    config cfg;
    cfg.Host = svc.server.url();
    SessionFile f(cfg);
    auto r = login(f, io_);
    EXPECT_EQ(text(r), c.want) << c.name;
    EXPECT_EQ(svc.count("/login/app/poll"), c.pollsMade) << c.name;
    EXPECT_EQ(fs::exists(sessionPath()), c.want == "ok") << c.name;
    // Clears what a successful case saved, so the next case's check does not find it. Removing a
    // file that is not there is no error.
    fs::remove(sessionPath());
  }
}

// A pass tests the deadline, sleeps two seconds, then polls. With 5 s the tests at 0, 2 and 4
// pass, which makes three polls. With 4 s the test at 4 fails, since reaching the deadline already
// ends the loop, which makes two.
TEST_F(SignInTest, DeadlineIsTestedBeforeTheSleep) {
  struct Case {
    std::int64_t expiresIn;
    int polls;
  };
  // Two seconds a pass: with 3 s the second poll comes at 4 s, after the
  // deadline, and still counts; with 2 s there is no second pass.
  const Case cases[] = {{0, 0}, {-5, 0}, {1, 1}, {2, 1},
                        {3, 2}, {4, 2},  {5, 3}, {std::numeric_limits<std::int64_t>::min(), 0}};
  for (const auto& c : cases) {
    FakeService svc;
    // These answers have no poll_secret and polling still starts, whereas an answer without a code
    // stops the sign-in.
    svc.start = jsonReply(
        200,
        fmt::format(R"({{"code":"K","confirm_url":"https://x/","expires_in":{}}})", c.expiresIn));
    config cfg;
    cfg.Host = svc.server.url();
    SessionFile f(cfg);
    out_.clear();
    auto r = login(f, io_);
    EXPECT_EQ(text(r), "время на подтверждение вышло — запусти nemta login ещё раз");
    EXPECT_EQ(svc.count("/login/app/poll"), c.polls) << c.expiresIn;
    if (c.polls == 0) {
      // A deadline already past at the start means no pass at all, so not even the first frame is
      // drawn.
      EXPECT_EQ(out_.find('\r'), std::string::npos) << "no spinner frame";
    }
  }

  FakeService svc;
  svc.start = jsonReply(200, R"({"code":"K","confirm_url":"https://x/","expires_in":3})");
  // The approval comes at 4 s, past the 3 s deadline, and its claim is still used.
  svc.polls = {status("pending"), status("approved", "c")};
  config cfg;
  cfg.Host = svc.server.url();
  SessionFile f(cfg);
  EXPECT_EQ(text(login(f, io_)), "ok");

  // More seconds than the clock can add: no overflow, and the polls go on
  // until the service ends the sign-in.
  FakeService far;
  far.start =
      jsonReply(200, R"({"code":"K","confirm_url":"https://x/","expires_in":9223372036854775807})");
  // The script has to end with expired: an emptied queue answers pending, and a deadline this far
  // off would keep the loop running practically without end.
  far.polls = {status("pending"), status("expired")};
  cfg.Host = far.server.url();
  SessionFile g(cfg);
  EXPECT_EQ(text(login(g, io_)), "время на подтверждение вышло — запусти nemta login ещё раз");
  EXPECT_EQ(far.count("/login/app/poll"), 2);
}

TEST_F(SignInTest, FailuresAfterApproval) {
  {
    FakeService svc;
    svc.polls = {status("approved", "c")};
    svc.claim = reply(500, "");
    config cfg;
    cfg.Host = svc.server.url();
    SessionFile f(cfg);
    EXPECT_EQ(text(login(f, io_)), "не удалось завершить вход: ошибка сервера 500");
  }
  {
    FakeService svc;
    svc.polls = {status("approved", "c")};
    // The claim succeeds here, but a user with an empty id is treated as not signed in.
    svc.me = jsonReply(200, R"({"user":{"id":""}})");
    config cfg;
    cfg.Host = svc.server.url();
    SessionFile f(cfg);
    auto r = login(f, io_);
    EXPECT_EQ(text(r), "вход не завершён: нужно войти заново");
    // The added prefix must not hide the kind of error: isNeedLogin still has to recognise it.
    EXPECT_TRUE(isNeedLogin(r.error()));
  }
  // In the second case the claim had already brought a cookie, yet nothing is on disk: saving
  // waits until /api/v1/me has returned a user.
  EXPECT_FALSE(fs::exists(sessionPath()));
}

TEST_F(SignInTest, FailuresBeforePolling) {
  service_.start = jsonReply(200, R"({"confirm_url":"https://x/"})");
  SessionFile f = file();
  EXPECT_EQ(text(login(f, io_)), "не удалось начать вход: сервер не выдал код входа");

  config bad;
  bad.Host = "nemta.example";
  SessionFile g(bad);
  out_.clear();
  EXPECT_EQ(text(login(g, io_)), "неверный адрес сервера: \"nemta.example\"");
  // A host without a scheme is refused before the banner, so nothing is printed.
  EXPECT_EQ(out_, "");
}

TEST_F(SignInTest, TextsFromTheServiceArePrintedInert) {
  service_.start = jsonReply(
      200, R"({"code":"K","confirm_url":"https://x/\u001b]52;c;aGk=\u0007","expires_in":60})");
  service_.me =
      jsonReply(200, R"({"user":{"id":"u1","username":"\u001b[2J","name":"\u001b]0;t\u0007"}})");
  service_.polls = {status("approved", "c")};
  SessionFile f = file();
  ASSERT_TRUE(login(f, io_));
  EXPECT_EQ(out_.find('\x1b'), std::string::npos);
  EXPECT_EQ(out_.find('\x07'), std::string::npos);
  EXPECT_NE(out_.find("Вошёл как \uFFFD]0;t\uFFFD (@\uFFFD[2J)"), std::string::npos);
}

TEST_F(SignInTest, SessionResumesOrSignsInAgain) {
  {  // no cookies: straight to the browser
    SessionFile f = file();
    service_.polls = {status("approved", "c")};
    EXPECT_EQ(text(session(f, io_)), "ok");
    EXPECT_NE(out_.find("Nemta для терминала"), std::string::npos);
  }
  {  // accepted cookies: no banner, file refreshed
    out_.clear();
    SessionFile f = file({{"sid", "old"}});
    auto r = session(f, io_);
    ASSERT_TRUE(r);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(loadConfig().User.Username, "ivan");
    // The user was refreshed from the service, while the cookie stays as it was because the
    // scripted /api/v1/me answer sets none.
    EXPECT_EQ(loadConfig().Cookies, (std::vector<savedCookie>{{"sid", "old"}}));
  }
  {  // rejected cookies: the session-ended line, then the whole sign-in
    FakeService svc;
    svc.me = jsonReply(200, R"({"ok":false,"error":"auth"})");
    svc.polls = {status("approved", "c")};
    config cfg;
    cfg.Host = svc.server.url();
    cfg.Cookies = {{"sid", "stale"}};
    SessionFile f(cfg);
    out_.clear();
    auto r = session(f, io_);
    EXPECT_TRUE(out_.starts_with(fmt::format(
        "  Сессия закончилась — нужно войти заново.\n\n  Nemta для терминала {}\n\n", kVersion)))
        << out_;
    EXPECT_EQ(text(r), "вход не завершён: нужно войти заново");  // this service never accepts
  }
  {  // any other failure: unchanged, silent, file untouched
    // The blocks above saved sessions to this path, and a leftover file would spoil the check at
    // the end of this block.
    fs::remove(sessionPath());
    FakeService svc;
    svc.me = reply(500, "");
    config cfg;
    cfg.Host = svc.server.url();
    cfg.Cookies = {{"sid", "x"}};
    SessionFile f(cfg);
    out_.clear();
    EXPECT_EQ(text(session(f, io_)), "ошибка сервера 500");
    EXPECT_EQ(out_, "");
    EXPECT_FALSE(fs::exists(sessionPath()));
  }
}

TEST_F(SignInTest, LoginWordSignsInAfreshAndAsks) {
  service_.polls = {status("approved", "c")};
  // The service would accept this sid, so only loginWord itself can be the reason for a new
  // sign-in.
  SessionFile f = file({{"sid", "valid"}, {"other", "1"}});
  ASSERT_TRUE(loginWord(f, io_));
  EXPECT_TRUE(out_.ends_with("(@ivan)\n\n  Открыть чаты? [Enter] "));
  EXPECT_EQ(linesRead_, 1);
  for (const auto& r : service_.server.requests()) {
    EXPECT_EQ(r.header("Cookie").find("valid"), std::string::npos) << r.target;
  }
  // "other" is gone too: the old cookies are dropped as a whole, not just overwritten by name.
  EXPECT_EQ(f.snapshot().Cookies, (std::vector<savedCookie>{{"sid", "new"}}));
}

TEST_F(SignInTest, LogoutWordSignsOutOnlyAWorkingSession) {
  struct Case {
    const char* name;
    std::vector<savedCookie> cookies;
    bool signOutSent;
  };
  // With no cookies nothing is asked. Otherwise /api/v1/me is asked once, and /logout follows only
  // if the session was accepted: "valid" makes one request of each, "rejected" only the first. The
  // file goes and the same line is printed in all three cases.
  const Case cases[] = {
      {"valid", {{"sid", "v"}}, true},
      {"rejected", {{"other", "x"}}, false},
      {"none", {}, false},
  };
  for (const auto& c : cases) {
    FakeService svc;
    config cfg;
    cfg.Host = svc.server.url();
    cfg.Cookies = c.cookies;
    SessionFile f(cfg);
    f.update([](config&) {});  // a file on disk to remove
    ASSERT_TRUE(fs::exists(sessionPath()));
    out_.clear();
    logoutWord(f, io_);
    EXPECT_EQ(svc.count("/logout"), c.signOutSent ? 1 : 0) << c.name;
    EXPECT_EQ(svc.count("/api/v1/me"), c.cookies.empty() ? 0 : 1) << c.name;
    EXPECT_FALSE(fs::exists(sessionPath())) << c.name;
    EXPECT_EQ(out_, "  Вышел. Сессия на этом компьютере удалена.\n");
  }
}

}  // namespace
}  // namespace nemta
