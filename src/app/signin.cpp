// Sign-in and sign-out.
#include "app/signin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <thread>

#include "api/version.hpp"
#include "app/console.hpp"
#include "platform/browser.hpp"
#include "platform/console_io.hpp"
#include "text/sanitize.hpp"

namespace nemta {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 10> kSpinner = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                       "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr auto kPollEvery = 2s;

// Blanks over the spinner's frame and a "^C" the terminal may have echoed
// after it, the cursor back at the line's start, so what comes next (an
// outcome, the shell's prompt) has the line to itself.
constexpr std::string_view kSpinnerGone = "\r        \r";

const char* const kTimedOut = "время на подтверждение вышло — запусти nemta login ещё раз";

// When the sign-in gives up: the service's time limit, which may be any
// int64, kept between none and what the clock can still add.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::int64_t seconds) {
  using std::chrono::duration_cast;
  // The cast rounds towards zero, so adding the full room back cannot pass the clock's maximum.
  const auto room =
      duration_cast<std::chrono::seconds>(std::chrono::steady_clock::time_point::max() - now);
  return now + std::chrono::seconds(std::clamp<std::int64_t>(seconds, 0, room.count()));
}

// Texts from the service are printed inert.
std::string safe(std::string_view s) {
  return text::sanitize(s);
}

Result<SignedIn> finish(SessionFile& file, const SignInIO& io, std::shared_ptr<Client> client,
                        const std::string& claim) {
  if (auto r = client->claimLogin(claim); !r) {
    return std::unexpected(Error("не удалось завершить вход: %w", r.error()));
  }
  auto me = client->me();
  if (!me) return std::unexpected(Error("вход не завершён: %w", me.error()));
  keepSignedIn(file, *client, me->User);
  io.print(fmt::format("\r  {}✓{} Вошёл как {}{}{} (@{})\n\n", console::green(), console::reset(),
                       console::bold(), safe(me->User.Name), console::reset(),
                       safe(me->User.Username)));
  return SignedIn{std::move(client), std::move(*me)};
}

}  // namespace

SignInIO SignInIO::system() {
  SignInIO io;
  io.now = [] { return std::chrono::steady_clock::now(); };
  io.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  io.openBrowser = [](std::string_view url) { return platform::openBrowser(url); };
  io.print = [](std::string_view s) { platform::writeText(1, s); };
  io.spinner = platform::isTerminal(1);
  io.readLine = [] {
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
  };
  return io;
}

Result<SignedIn> login(SessionFile& file, const SignInIO& io) {
  auto made = Client::create(file.snapshot().Host, {}, io.client);
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<Client> client = std::move(*made);

  io.print(fmt::format("\n  {}{}Nemta{} для терминала {}{}{}\n\n", console::bold(),
                       console::accent(), console::reset(), console::dim(), kVersion,
                       console::reset()));

  auto start = client->startLogin();
  if (!start) return std::unexpected(Error("не удалось начать вход: %w", start.error()));

  if (io.openBrowser(start->ConfirmURL)) {
    io.print("  Открыл браузер. Подтверди вход на странице Nemta.\n");
  } else {
    io.print("  Открой ссылку в браузере, где ты вошёл в Nemta, и подтверди вход:\n");
  }
  io.print(fmt::format("\n  {}{}{}\n\n", console::accent(),
                       console::hyperlink(start->ConfirmURL, safe(start->ConfirmURL)),
                       console::reset()));
  io.print(fmt::format("  {}Жду подтверждения… (Ctrl+C — отмена){}\n", console::dim(),
                       console::reset()));

  // Ctrl+C while waiting leaves no frame behind on the terminal.
  std::optional<platform::InterruptText> cleared;
  if (io.spinner) cleared.emplace(kSpinnerGone);
  bool framed = false;
  const auto failed = [&](const char* text) -> Result<SignedIn> {
    if (framed) io.print(kSpinnerGone);  // the outcome is not printed below a frame
    return std::unexpected(Error(text));
  };
  const auto deadline = deadlineAfter(io.now(), start->ExpiresIn);
  for (std::size_t pass = 0;; ++pass) {
    // Tested before the sleep: the last poll may come up to one interval
    // after the deadline and still succeed.
    if (io.now() >= deadline) break;
    if (io.spinner) {
      io.print(fmt::format("\r  {}{}{} ", console::accent(), kSpinner[pass % kSpinner.size()],
                           console::reset()));
      framed = true;
    }
    io.sleep(kPollEvery);
    auto poll = client->pollLogin(*start);
    if (!poll) continue;
    if (poll->Status == "denied") return failed("вход отклонён на сайте");
    if (poll->Status == "expired" || poll->Status == "missing") return failed(kTimedOut);
    if (poll->Status == "approved" && !poll->Claim.empty()) {
      auto done = finish(file, io, std::move(client), poll->Claim);
      if (!done && framed) io.print(kSpinnerGone);
      return done;
    }
  }
  return failed(kTimedOut);
}

void keepSignedIn(SessionFile& file, const Client& client, const User& user) {
  file.update([&](config& c) {
    c.User = user;
    c.Cookies = client.cookies();
  });
}

Result<SignedIn> session(SessionFile& file, const SignInIO& io) {
  const config cfg = file.snapshot();
  if (cfg.Cookies.empty()) return login(file, io);

  auto made = Client::create(cfg.Host, cfg.Cookies, io.client);
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<Client> client = std::move(*made);

  auto me = client->me();
  if (me) {
    keepSignedIn(file, *client, me->User);
    return SignedIn{std::move(client), std::move(*me)};
  }
  if (!isNeedLogin(me.error())) return std::unexpected(me.error());
  io.print("  Сессия закончилась — нужно войти заново.\n");
  return login(file, io);
}

Result<void> loginWord(SessionFile& file, const SignInIO& io) {
  // Cleared in memory only: the file keeps the earlier session until finish() saves a new one, so
  // an abandoned sign-in does not lose it.
  file.change([](config& c) { c.Cookies.clear(); });
  if (auto r = login(file, io); !r) return std::unexpected(r.error());
  io.print("  Открыть чаты? [Enter] ");
  io.readLine();
  return {};
}

// The local session goes whatever the service answers: a client that cannot be created or a
// refused me() merely skips the remote part. The snapshot comes first because the cookies are
// needed for that request.
void logoutWord(SessionFile& file, const SignInIO& io) {
  const config cfg = file.snapshot();
  if (!cfg.Cookies.empty()) {
    if (auto client = Client::create(cfg.Host, cfg.Cookies, io.client)) {
      // Only a session the service still accepts is signed out there.
      if ((*client)->me()) (*client)->logout();
    }
  }
  // This also closes the record, so a later update() cannot write the file again.
  file.remove();
  io.print("  Вышел. Сессия на этом компьютере удалена.\n");
}

}  // namespace nemta
