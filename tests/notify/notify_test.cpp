// Notifications reach org.freedesktop.Notifications on a private session
// bus with their texts sanitised and cut, markup escaped only for a server
// that reads it; without a bus nothing happens.
#include "notify/notify.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "fixture.hpp"

namespace nemta::notify {
namespace {

using namespace std::chrono_literals;

// What one Notify call carried, in strings of its own that outlive the bus message.
struct Notification {
  std::string app, summary, body;
};

// A private dbus-daemon and a service that owns the notifications name and
// records every Notify call.
class Bus {
 public:
  // Starts the daemon, publishes its address in the environment, then starts the thread that
  // answers for the notifications service. It never fails outright: a missing dbus-daemon just
  // leaves ready() false, so a test asserts that first.
  explicit Bus(std::vector<std::string> capabilities = {"body"})
      : capabilities_(std::move(capabilities)) {
    // With --fork the command ends once the daemon runs in the background, so pclose below returns
    // at once. The two reads rely on the address being printed before the process id.
    FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    char line[512];
    if (p && std::fgets(line, sizeof line, p))
      address_ = std::string(line, std::strcspn(line, "\n"));
    if (p && std::fgets(line, sizeof line, p)) pid_ = std::atoi(line);
    if (p) ::pclose(p);
    // This has to come before the thread starts, since sd_bus_open_user in listen() finds the
    // private bus through this variable.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    listener_ = std::thread([this] { listen(); });
    // At most 200 waits of 10 ms, two seconds in all, for the listener to own the name. A
    // notification sent earlier would find no service on the bus.
    for (int i = 0; i < 200 && !ready_; ++i)
      std::this_thread::sleep_for(10ms);
  }
  // The listener is joined before the daemon is stopped, so it closes its connection while the bus
  // still exists. It sees stop_ after one wait of at most 50 ms.
  ~Bus() {
    stop_ = true;
    listener_.join();
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  bool ready() const { return ready_; }
  int capabilityQuestions() const { return questions_; }

  // Waits until `n` notifications have arrived (or two seconds passed).
  std::vector<Notification> received(std::size_t n) {
    // The lock is released before the sleep, otherwise onNotify could not record anything while
    // the test waits.
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(mu_);
        if (got_.size() >= n) break;
      }
      std::this_thread::sleep_for(10ms);
    }
    // Returns a copy of whatever has arrived. After a timeout that may be fewer than `n`, so
    // callers check the size before they index.
    std::lock_guard lock(mu_);
    return got_;
  }

 private:
  // Runs on the listener thread, inside sd_bus_process; `self` is the pointer that listen()
  // registered with the vtable.
  static int onNotify(sd_bus_message* m, void* self, sd_bus_error*) {
    const char *app, *icon, *summary, *body;
    uint32_t replaces;
    // Reads five of the eight arguments. The actions, hints and timeout that follow in the
    // signature stay unread.
    if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body) < 0)
      return -EINVAL;
    auto* bus = static_cast<Bus*>(self);
    {
      std::lock_guard lock(bus->mu_);
      // The pointers lead into the message and end with it, so the texts are copied here.
      bus->got_.push_back({app, summary, body});
    }
    // The count serves as the notification's id: 1 for the first, 2 for the second. Reading it
    // needs no lock, since this thread alone adds to got_.
    return sd_bus_reply_method_return(m, "u", static_cast<uint32_t>(bus->got_.size()));
  }

  // The number of capabilities is known only at run time, so the string array is built step by
  // step instead of with one format string.
  static int onCapabilities(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* bus = static_cast<Bus*>(self);
    ++bus->questions_;
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    sd_bus_message_open_container(reply, 'a', "s");
    for (const auto& c : bus->capabilities_)
      sd_bus_message_append(reply, "s", c.c_str());
    sd_bus_message_close_container(reply);
    // A null bus means the one the message belongs to. Sending takes its own reference, so ours is
    // dropped right after.
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  // The whole life of the listener thread, which alone uses this connection. If the bus cannot be
  // opened it returns with ready_ still false.
  void listen() {
    // Static because sd-bus keeps the pointer to the table instead of copying it.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCapabilities", "", "as", onCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_open_user(&bus) < 0) return;
    sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/Notifications",
                             "org.freedesktop.Notifications", vtable, this);
    // The name is requested after the object is registered, so a client that sees the name also
    // finds its methods.
    if (sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) >= 0) ready_ = true;
    while (!stop_) {
      // A positive result means there may be more to process, so the wait is reached only when the
      // queue is empty. The wait is in microseconds: 50 ms.
      if (sd_bus_process(bus, nullptr) > 0) continue;
      sd_bus_wait(bus, 50'000);
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
  }

  std::vector<std::string> capabilities_;
  std::atomic<int> questions_{0};
  std::string address_;
  // Stays -1 when no id was read. The destructor signals positive ids only, because kill treats 0
  // and -1 as whole groups of processes.
  int pid_ = -1;
  std::thread listener_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  // Guards got_, which the listener fills while the test reads.
  std::mutex mu_;
  std::vector<Notification> got_;
};

// The limits are 60 code points for a title and 140 for a body, the ellipsis included: 61 become
// 59 and "…", 141 become 139 and "…".
TEST(Notify, DeliversCutTextsUnchanged) {
  Bus bus;
  ASSERT_TRUE(bus.ready()) << "no private session bus";
  const std::string title61 = std::string(60, 'T') + "x";
  const std::string body141(141, 'b');
  const std::string cyrillic60 = [] {
    std::string s;
    for (int i = 0; i < 60; ++i)
      s += "ж";
    return s;
  }();
  notifyDesktop(title61, body141);
  // Waits for the first to arrive before sending the second, so that their order in `got` is
  // certain.
  bus.received(1);
  notifyDesktop(cyrillic60, "\"$HOME\"; rm -rf / `x` $(y)");
  const auto got = bus.received(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].app, "Nemta");
  EXPECT_EQ(got[0].summary, std::string(59, 'T') + "…");
  EXPECT_EQ(got[0].body, std::string(139, 'b') + "…");
  EXPECT_EQ(got[1].summary, cyrillic60);  // 60 code points, 120 bytes: not cut
  EXPECT_EQ(got[1].body, "\"$HOME\"; rm -rf / `x` $(y)");
}

// Remote texts lose their controls before they leave, on every platform;
// a body line feed stays, and the three markup characters are escaped only
// for a server that advertises body markup (once asked, always known).
TEST(Notify, SanitisesTextsAndEscapesMarkupOnlyWhereItIsRead) {
  // NUL is added on its own, since a literal converted to a string would end there. ESC, BEL, the
  // direction override and NUL each become one U+FFFD.
  const std::string title = std::string("Аня\x1b]0;pwn\x07\u202e") + '\0' + "x";
  const std::string body = "<b>жирный</b> & ссылки\nвторая\x9b строка";
  const std::string safeBody = "<b>жирный</b> & ссылки\nвторая\uFFFD строка";
  const std::string wantTitle = "Аня\uFFFD]0;pwn\uFFFD\uFFFD\uFFFDx";
  // Both servers meet the same process, so what was learned from the plain one must not hold for
  // the one with markup.
  for (bool markup : {false, true}) {
    SCOPED_TRACE(markup ? "body-markup" : "plain");
    Bus bus(markup ? std::vector<std::string>{"body", "body-markup"}
                   : std::vector<std::string>{"body"});
    ASSERT_TRUE(bus.ready());
    notifyDesktop(title, body);
    bus.received(1);
    notifyDesktop("Мама", "a<b");
    const auto got = bus.received(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].summary, wantTitle);
    EXPECT_EQ(got[0].body,
              markup ? "&lt;b&gt;жирный&lt;/b&gt; &amp; ссылки\nвторая\uFFFD строка" : safeBody);
    EXPECT_EQ(got[1].body, markup ? "a&lt;b" : "a<b");
    // Two notifications went out, but the server was asked about its capabilities once.
    EXPECT_EQ(bus.capabilityQuestions(), 1);
  }
}

TEST(Notify, GrownUnreadCountDeliversOneNotification) {
  Bus bus;
  ASSERT_TRUE(bus.ready());
  Me me;
  me.User.ID = "u_me";
  tui::Hooks hooks;  // the real notifier, as the chat run gives it
  hooks.desktop.notify = notifyDesktop;
  const tui::Runtime runtime({}, std::move(hooks));
  auto m = tui::newModel(me, true);
  // What a run does with the updates' effects, the notification among them.
  using tui::testing::callHooks;
  callHooks(runtime, m->Update(tui::chatsMsg{{tui::testing::chat("a", "Аня", 1)}, std::nullopt}));
  callHooks(runtime, m->Update(tui::chatsMsg{{tui::testing::chat("a", "Аня", 2)}, std::nullopt}));
  // Once the first is here, the pause and the full two seconds of received(2) give an unwanted
  // second one time to show up.
  const auto got = bus.received(1);
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(bus.received(2).size(), 1u);
  EXPECT_EQ(got[0].summary, "Аня");
  EXPECT_EQ(got[0].body, "привет");
}

TEST(Notify, WithoutABusNothingHappens) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const auto start = std::chrono::steady_clock::now();
  notifyDesktop("title", "body");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);  // never waits
  std::this_thread::sleep_for(200ms);                          // and the failure stays silent
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Descriptor 1 points into a pipe just for the call and is put back before the checks, whose
// messages go to standard output too.
TEST(Notify, BellIsOneByteOnStandardOutput) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const int saved = ::dup(1);
  ::dup2(pipeFds[1], 1);
  ringBell();
  ::dup2(saved, 1);
  ::close(saved);
  ::close(pipeFds[1]);
  // Larger than one byte, so that anything written beyond the bell would raise the count.
  char buf[8];
  // The pipe's write ends are closed by now, so a bell that wrote nothing gives 0 here instead of
  // blocking.
  EXPECT_EQ(::read(pipeFds[0], buf, sizeof buf), 1);
  EXPECT_EQ(buf[0], '\a');
  ::close(pipeFds[0]);
}

}  // namespace
// Terminals that show notifications themselves, told by their variables.
TEST(Notify, TerminalKindFromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // The kitty variable wins over a TERM set by tmux, and an empty VTE_VERSION counts as unset.
  const std::pair<Env, TerminalKind> cases[] = {
      {{{"TERM", "xterm-kitty"}}, TerminalKind::kKitty},
      {{{"KITTY_WINDOW_ID", "3"}, {"TERM", "tmux-256color"}}, TerminalKind::kKitty},
      {{{"TERM", "foot-extra"}}, TerminalKind::kOsc777},
      {{{"VTE_VERSION", "7600"}}, TerminalKind::kOsc777},
      {{{"TERM_PROGRAM", "WezTerm"}}, TerminalKind::kOsc777},
      {{{"TERM_PROGRAM", "iTerm.app"}}, TerminalKind::kOsc9},
      {{{"WT_SESSION", "abc"}}, TerminalKind::kOsc9},
      {{{"TERM_PROGRAM", "ghostty"}}, TerminalKind::kOsc9},
      {{{"TERM", "xterm-256color"}}, TerminalKind::kNone},
      {{{"VTE_VERSION", ""}}, TerminalKind::kNone},
      {{}, TerminalKind::kNone},
  };
  for (const auto& [env, want] : cases) {
    // The lookup is passed in, so the cases leave the real environment alone. Like getenv it gives
    // null for a missing name.
    const auto got = terminalKind([&](const char* name) -> const char* {
      const auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(got, want) << (env.empty() ? "" : env.begin()->first);
  }
}

// One sequence per notification; a hostile title reaches the terminal as
// text only: no controls, no separators of the sequence.
TEST(Notify, TerminalSequencesCarryOnlyCleanTexts) {
  const std::string title = "Аня\x1b]0;pwn\x07;x\nдва";
  const std::string body = "тело; \x1b[2J\x9b конец";
  // Semicolons are dropped, since they part the fields of a sequence, and each control becomes
  // U+FFFD.
  const std::string t = "Аня\uFFFD]0pwn\uFFFDx\uFFFDдва";  // a line break is a control here
  const std::string b = "тело \uFFFD[2J\uFFFD конец";
  // Kitty gets two sequences tied by one id: d=0 says that more follows, and the second brings the
  // body.
  EXPECT_EQ(terminalNotification(TerminalKind::kKitty, false, title, body),
            "\x1b]99;i=nemta:d=0;" + t + "\x1b\\\x1b]99;i=nemta:p=body;" + b + "\x1b\\");
  EXPECT_EQ(terminalNotification(TerminalKind::kOsc777, false, title, body),
            "\x1b]777;notify;" + t + ";" + b + "\x1b\\");
  // This sequence has room for one text, so title and body are joined by a colon.
  EXPECT_EQ(terminalNotification(TerminalKind::kOsc9, false, title, body),
            "\x1b]9;" + t + ": " + b + "\x1b\\");
  EXPECT_EQ(terminalNotification(TerminalKind::kNone, false, title, body), "");
  // Inside tmux: its passthrough, every ESC of the sequence doubled.
  EXPECT_EQ(terminalNotification(TerminalKind::kOsc9, true, "a", "b"),
            "\x1bPtmux;\x1b\x1b]9;a: b\x1b\x1b\\\x1b\\");
  // The texts are cut as for the desktop.
  const std::string longTitle(200, 'x');
  EXPECT_EQ(terminalNotification(TerminalKind::kOsc9, false, longTitle, ""),
            "\x1b]9;" + std::string(59, 'x') + "…: \x1b\\");
}

// The terminal takes over only where no desktop notifier answers.
TEST(Notify, TerminalFallbackOnlyWithoutADesktopNotifier) {
  const char* term = std::getenv("TERM");
  // Copied, because the setenv below may invalidate the pointer from getenv.
  const std::string oldTerm = term != nullptr ? term : "";
  setenv("TERM", "xterm-kitty", 1);
  // With TMUX set the expected sequence could come wrapped in the passthrough.
  unsetenv("TMUX");
  {
    // A notifier answers on this bus, so even a kitty terminal gets nothing. Leaving the scope
    // stops it.
    Bus bus;
    ASSERT_TRUE(bus.ready());
    EXPECT_EQ(terminalFallback("Аня", "привет"), "");
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  EXPECT_EQ(terminalFallback("Аня", "привет"),
            "\x1b]99;i=nemta:d=0;Аня\x1b\\\x1b]99;i=nemta:p=body;привет\x1b\\");
  // No bus and no terminal of a known kind: there is nothing left to write.
  setenv("TERM", "xterm-256color", 1);
  EXPECT_EQ(terminalFallback("Аня", "привет"), "");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (oldTerm.empty()) {
    unsetenv("TERM");
  } else {
    setenv("TERM", oldTerm.c_str(), 1);
  }
}

}  // namespace nemta::notify
