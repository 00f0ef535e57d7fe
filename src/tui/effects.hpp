// What the screen asks the rest of the program to do, as values: Update
// returns them inside its command and the runtime, which holds the service,
// the writer and the desktop, carries them out (runtime.hpp). So Update
// itself never waits, and a test reads what was asked as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "api/drafts.hpp"
#include "api/levels.hpp"
#include "api/records.hpp"

namespace nemta::tui {

// The service, on a worker; each is answered by its message.
struct LoadChats {
  std::uint64_t seq = 0;
  bool operator==(const LoadChats&) const = default;
};
// A latest page; `asked` counts the latest pages asked for, this one too;
// a `check` settles a send whose answer was lost.
struct LoadMsgs {
  std::string cid;
  std::uint64_t seq = 0;
  std::uint64_t asked = 0;
  bool check = false;
  bool operator==(const LoadMsgs&) const = default;
};
struct LoadOlder {
  std::string cid;
  std::uint64_t visit = 0;
  std::string before;
  bool operator==(const LoadOlder&) const = default;
};
// The chat's newest stored page, where there is a store.
struct LoadStored {
  std::string cid;
  std::uint64_t visit = 0;
  bool operator==(const LoadStored&) const = default;
};
// A stored message found by its words, for the find across all chats.
struct FoundMessage {
  std::string cid;
  Message message;
  std::string sender;  // the name its chat's pages gave; "" when none did
};

// The most found messages shown; a query asks for one more, to know that
// there are more.
inline constexpr std::size_t kFoundShownAtMost = 200;

// The stored messages that hold the words typed into the find line.
struct FindStored {
  std::string text;
  std::uint64_t seq = 0;
  bool operator==(const FindStored&) const = default;
};
struct Send {
  std::string cid;
  std::string text;
  std::optional<Message> reply;  // what it answers
  std::uint64_t id = 0;          // its place in the outbox
  bool operator==(const Send&) const = default;
};
struct MarkRead {
  std::string cid;
  bool operator==(const MarkRead&) const = default;
};
struct Logout {
  bool operator==(const Logout&) const = default;
};

// The disk, through the one writer: the latest state of each wins.
struct SaveDrafts {
  Drafts drafts;
  bool operator==(const SaveDrafts&) const = default;
};
// The notification setting and the quiet period's end (0: none).
struct SaveNote {
  bool on = true;
  std::int64_t quietUntil = 0;
  bool operator==(const SaveNote&) const = default;
};
// The chats' notification levels set here.
struct SaveLevels {
  Levels levels;
  bool operator==(const SaveLevels&) const = default;
};
// Before a stop: what was handed over is written, a bounded while.
struct FinishWrites {
  bool operator==(const FinishWrites&) const = default;
};

// The desktop and the terminal.
struct Notify {
  std::string title;
  std::string body;
  bool operator==(const Notify&) const = default;
};
struct Bell {
  bool operator==(const Bell&) const = default;
};
struct OpenLink {
  std::string url;
  bool operator==(const OpenLink&) const = default;
};
// Onto the system's clipboard where the program reaches one, and the
// terminal's.
struct CopyText {
  std::string text;
  bool operator==(const CopyText&) const = default;
};
// The field's text in the user's editor, which takes the terminal.
struct OpenEditor {
  std::string cid;
  std::string text;
  bool operator==(const OpenEditor&) const = default;
};
// Memory a large list or page freed, back to the system.
struct ReturnMemory {
  bool operator==(const ReturnMemory&) const = default;
};

// The live socket: a fresh connection now; or whether it still lives.
struct ReconnectLive {
  bool operator==(const ReconnectLive&) const = default;
};
struct CheckLive {
  bool operator==(const CheckLive&) const = default;
};

using Effect =
    std::variant<LoadChats, LoadMsgs, LoadOlder, Send, MarkRead, Logout, SaveDrafts, SaveNote,
                 FinishWrites, Notify, Bell, OpenLink, CopyText, OpenEditor, ReturnMemory,
                 ReconnectLive, CheckLive, LoadStored, FindStored, SaveLevels>;

}  // namespace nemta::tui
