// What a pane's key asks of the screen around it: the closed set of
// outcomes the root acts on. A pane changes only itself; whatever spans
// the panes (the open chat, the status line, the drafts, the loads) comes
// back as one of these.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "api/drafts.hpp"
#include "tui/bindings.hpp"
#include "tui/effects.hpp"

namespace nemta::tui {

// An act of the screen's own, bound in a pane's table.
struct Pass {
  Act act;
  bool operator==(const Pass&) const = default;
};
// Open this chat, with the keys at its field.
struct Open {
  std::string cid;
  bool operator==(const Open&) const = default;
};
// Open this chat at this message: selected and on screen, with the keys
// at the messages.
struct OpenAt {
  std::string cid;
  std::string messageID;
  bool operator==(const OpenAt&) const = default;
};
// The conversation gives the keys back to the list, and its chat closes.
struct Close {
  bool operator==(const Close&) const = default;
};
// The keys go to the conversation's field (from the list, or the mouse).
struct ToField {
  bool operator==(const ToField&) const = default;
};
// The field's text is on its way: the draft it was.
struct Sent {
  Draft draft;
  bool operator==(const Sent&) const = default;
};
// The field's text changed in a way worth keeping at once (the editor's).
struct Kept {
  bool operator==(const Kept&) const = default;
};
// The status line, for its time.
struct Say {
  std::string text;
  bool operator==(const Say&) const = default;
};
// The status line until it is dropped; and dropped, if it is still this.
struct Hold {
  std::string text;
  bool operator==(const Hold&) const = default;
};
struct Drop {
  std::string text;
  bool operator==(const Drop&) const = default;
};
// An effect as the pane made it (an older page, the clipboard, a link).
struct Ask {
  Effect effect;
  bool operator==(const Ask&) const = default;
};

using Outcome = std::variant<Pass, Open, OpenAt, Close, ToField, Sent, Kept, Say, Hold, Drop, Ask>;
using Outcomes = std::vector<Outcome>;

}  // namespace nemta::tui
