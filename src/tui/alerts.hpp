// Whether something new reaches the user outside the screen: the one
// decision every way out follows (desktop notifications, toasts, the
// terminal's notifications over SSH, the bell), what makes a message a
// mention, and the quiet periods of `N`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "api/levels.hpp"

namespace nemta::tui {

// Whether `text` names the signed-in user: "@" and their handle, in any
// case, as a whole handle; in a group also their name as whole words.
bool namesMe(std::string_view text, std::string_view username, std::string_view name, bool group);

// A chat's level: the one set here, else none for a chat the service has
// muted and all for any other.
NotifyLevel levelOf(std::optional<NotifyLevel> set, bool muted);

struct AlertFacts {
  bool call = false;  // an incoming call, not a message
  std::optional<NotifyLevel> set = std::nullopt;
  bool muted = false;  // by the service
  bool notifyOn = true;
  bool quiet = false;
  bool mention = false;
  // The chat is open with the keys in its pane and the terminal focused.
  bool reading = false;
};

struct Alert {
  bool notify = false;
  bool bell = false;
  bool operator==(const Alert&) const = default;
};

Alert decide(const AlertFacts& f);

// The quiet period after `N`, from the one set now (`until`, 0 for none):
// an hour from now, then until the next 9:00, then none.
std::int64_t nextQuiet(std::int64_t now, std::int64_t until);
// The next 9:00 local time after `now`: today's while it is earlier.
std::int64_t nextNine(std::int64_t now);

}  // namespace nemta::tui
