// Notifications through the platform's notifier.
#include "notify/notify.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/notification.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"

namespace nemta::notify {

void notifyDesktop(const std::string& title, const std::string& body) {
  // Remote texts: a notifier may pass controls on to wherever it shows them.
  platform::showNotification(text::clip(text::sanitize(title), kTitleLimit),
                             text::clip(text::sanitize(body, text::Lines::kKeep), kBodyLimit));
}

void ringBell() {
  // This goes past stdio's buffer, so the bell can sound before text still waiting in stdout; a
  // failed write is ignored.
  [[maybe_unused]] ssize_t n = ::write(1, "\a", 1);
}

TerminalKind terminalKind(const std::function<const char*(const char*)>& env) {
  auto is = [&](const char* name, std::string_view value) {
    const char* v = env(name);
    return v != nullptr && std::string_view(v) == value;
  };
  // A variable that is present but empty counts as unset here.
  auto set = [&](const char* name) {
    const char* v = env(name);
    return v != nullptr && *v != '\0';
  };
  const char* term = env("TERM");
  const std::string_view t = term != nullptr ? term : "";
  // The first match wins: with both KITTY_WINDOW_ID and VTE_VERSION set, the answer is kKitty.
  if (set("KITTY_WINDOW_ID") || t == "xterm-kitty") return TerminalKind::kKitty;
  if (t.starts_with("foot") || set("VTE_VERSION") || is("TERM_PROGRAM", "WezTerm")) {
    return TerminalKind::kOsc777;
  }
  if (is("TERM_PROGRAM", "iTerm.app") || set("WT_SESSION") || is("TERM_PROGRAM", "ghostty")) {
    return TerminalKind::kOsc9;
  }
  return TerminalKind::kNone;
}

std::string terminalNotification(TerminalKind kind, bool insideTmux, const std::string& title,
                                 const std::string& body) {
  // One line each, no controls, and no ';', which splits the sequences'
  // fields (and "4;" would read as a progress report on some terminals).
  auto clean = [](const std::string& s, int limit) {
    // Clipping comes before the ';' are dropped, so a title cut to 60 code points that holds two
    // of them ends up with 58.
    std::string out = text::clip(text::sanitize(s), limit);
    std::erase(out, ';');
    return out;
  };
  const std::string t = clean(title, kTitleLimit);
  const std::string b = clean(body, kBodyLimit);
  constexpr std::string_view st = "\x1b\\";
  std::string seq;
  switch (kind) {
    case TerminalKind::kNone:
      return {};
    case TerminalKind::kKitty:
      // Two sequences make one notification: the shared i=nemta joins them, and d=0 tells kitty to
      // wait for the body before showing anything.
      seq = "\x1b]99;i=nemta:d=0;" + t + std::string(st) + "\x1b]99;i=nemta:p=body;" + b +
            std::string(st);
      break;
    case TerminalKind::kOsc777:
      seq = "\x1b]777;notify;" + t + ";" + b + std::string(st);
      break;
    case TerminalKind::kOsc9:
      // OSC 9 carries a single text, so title "Anna" and body "hi" go out as "Anna: hi".
      seq = "\x1b]9;" + t + ": " + b + std::string(st);
      break;
  }
  if (!insideTmux) return seq;
  // tmux hands on what is inside its passthrough with every ESC doubled.
  std::string wrapped = "\x1bPtmux;";
  // The ESC of the inner terminator is doubled too; otherwise tmux would end the passthrough
  // there. Only the last terminator, added after the loop, stays single.
  for (char c : seq) {
    wrapped += c;
    if (c == '\x1b') wrapped += c;
  }
  return wrapped + std::string(st);
}

std::string terminalFallback(const std::string& title, const std::string& body) {
  const TerminalKind kind = terminalKind([](const char* name) { return std::getenv(name); });
  // The environment is checked first, so the notifier is not asked about when the terminal could
  // show nothing anyway.
  if (kind == TerminalKind::kNone || platform::notifierReachable()) return {};
  const char* tmux = std::getenv("TMUX");
  return terminalNotification(kind, tmux != nullptr && *tmux != '\0', title, body);
}

}  // namespace nemta::notify
