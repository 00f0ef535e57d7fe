// Desktop notifications and the terminal bell for new activity.
#pragma once

#include <functional>
#include <string>

namespace nemta::notify {

inline constexpr int kTitleLimit = 60;  // code points
inline constexpr int kBodyLimit = 140;

// Sanitises the texts as the screen does (the body keeps its line feeds),
// cuts them to their limits and raises the notification; returns at once,
// never waits for it, and says nothing when it fails.
void notifyDesktop(const std::string& title, const std::string& body);

// Writes one BEL byte to standard output, beside the screen's output.
void ringBell();

// Terminals that show notifications themselves, by the sequence they take.
enum class TerminalKind {
  kNone,
  kKitty,   // OSC 99
  kOsc777,  // OSC 777 "notify": foot, VTE terminals, WezTerm
  kOsc9,    // OSC 9: iTerm2, Windows Terminal, Ghostty
};

// Which one this is, from the environment (`env` looks a variable up and
// gives nullptr when unset).
TerminalKind terminalKind(const std::function<const char*(const char*)>& env);

// The sequence that raises the notification on such a terminal, with the
// texts sanitised and cut as for the desktop and rid of the sequence's
// separators; wrapped for passthrough inside tmux. Empty for kNone.
std::string terminalNotification(TerminalKind kind, bool insideTmux, const std::string& title,
                                 const std::string& body);

// What the screen writes to the terminal for a notification: the sequence
// when no desktop notifier is reachable (the usual case over SSH) and the
// terminal shows notifications itself; empty otherwise.
std::string terminalFallback(const std::string& title, const std::string& body);

}  // namespace nemta::notify
