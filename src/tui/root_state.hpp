// What the screen keeps beside its two panes: only what spans them. Who is
// signed in and what the system and the socket say; the status line; the
// frame around the panes; and the traffic with the service across chats.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "api/records.hpp"
#include "tui/bindings.hpp"
#include "tui/commands.hpp"
#include "tui/draft_book.hpp"
#include "tui/layout.hpp"
#include "tui/loads.hpp"
#include "tui/mode.hpp"
#include "tui/outbox.hpp"

namespace nemta::tui {

struct Session {
  Me me;
  // What the system lets keys do (suspend, Alt+Enter): which bindings
  // there are and what the key help names.
  KeyFacts keys;
  bool online = false;  // the live socket is up
  // The run began from the stored copy, and the service has not yet
  // answered who is signed in: nothing is asked of it until it has, and
  // nothing is sent.
  bool awaitingMe = false;
  // While awaiting it: the service could not be reached, which the status
  // line says whenever it says nothing else.
  bool unreachable = false;
  // What the list shows is this computer's copy, until the first live list.
  bool copyShown = false;
  // There is a store to take a chat's pages from when it opens.
  bool stored = false;
  bool notify = false;
  // Unix seconds until which nothing notifies or rings (`N`); 0: not quiet.
  std::int64_t quietUntil = 0;
  bool terminalFocused = true;  // as far as the terminal tells
  // How the run ended: the session lost, or the user signed out.
  bool authLost = false;
  bool loggedOut = false;
  // Unix seconds now, local time being what TZ says; and the monotonic
  // clock the load gates read. Tests set their own.
  std::function<std::int64_t()> now;
  std::function<LoadGate::Time()> clock;
};

struct StatusLine {
  std::string text;
  std::int64_t seq = 0;  // the timer that clears it clears only its own
  // The one status with no time limit: it stays until the program ends.
  static constexpr std::string_view kSigningOut = "Выхожу из аккаунта…";
  static constexpr std::string_view kOffline = "Нет связи — показано сохранённое";
};

struct Frame {
  int w = 0;
  int h = 0;
  // Which pane has the keys, and what is drawn over both.
  bool listHasKeys = true;
  Overlay overlay = Overlay::kNone;
  int helpTop = 0;  // the first line of the key help shown
  // What the panes were last sized for.
  struct Placed {
    int w = 0, h = 0;
    Shape shape;
    std::uint64_t visit = 0;
    bool operator==(const Placed&) const = default;
  };
  std::optional<Placed> placed;
  // Something drawn changed since the last View().
  mutable bool dirty = true;
  // A key in the find line waits to be drawn with its query's answer, for
  // a moment at most: one frame a key, not one for the key and one for
  // what it found.
  bool held = false;
  std::uint64_t holdSeq = 0;  // the timer that ends a hold ends only its own
};

struct Traffic {
  // Half-written messages by chat, kept when a chat is left in any way and
  // saved, after the update that changed them, through the runtime.
  DraftBook drafts;
  bool draftsChanged = false;  // since the last save was asked for
  LoadPlan loads;
  Outbox outbox;
  // Latest pages asked for so far, for the outbox.
  std::uint64_t pagesAsked = 0;
  // Chats with a page in flight to settle a lost send's outcome.
  std::set<std::string, std::less<>> checking;
  std::int64_t typingSeq = 0;
  std::string typingUID;  // whose typing line is shown
  // Chats whose open page brought a message naming the user since their
  // last notification: the next rise of their count is a mention.
  std::set<std::string, std::less<>> pageMentions;
};

}  // namespace nemta::tui
