// The screen's messages: what comes back from the service commands, the
// timers and the socket worker, beside the terminal's keys, mouse and size.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/chats_reader.hpp"
#include "api/drafts.hpp"
#include "api/error.hpp"
#include "api/packed_chats.hpp"
#include "api/records.hpp"
#include "platform/editor.hpp"
#include "term/events.hpp"
#include "term/program.hpp"
#include "tui/effects.hpp"

namespace nemta::tui {

struct chatsMsg {
  ChatList list;
  std::optional<Error> err;
  std::uint64_t seq = 0;  // the load's number; 0 for a list from elsewhere
};

struct msgsMsg {
  std::string cid;                     // the chat the page was asked for
  std::shared_ptr<MessagesResp> resp;  // absent on error
  std::optional<Error> err;
  std::uint64_t seq = 0;  // the load's number; 0 for a page from elsewhere
  // How many latest pages had been asked for when this one was: what a
  // send's outcome needs a later page to settle.
  std::uint64_t asked = 0;
  bool check = false;  // asked to settle a send whose answer was lost
};

// An older page of a chat, for the visit that asked for it.
struct olderMsg {
  std::string cid;
  std::uint64_t visit = 0;
  std::shared_ptr<MessagesResp> resp;  // absent on error
  std::optional<Error> err;
};

struct sentMsg {
  std::optional<Error> err;
  std::string cid;
  Draft sent;            // what went, kept as the chat's draft when it failed
  std::uint64_t id = 0;  // the send's place in the outbox
};

// The newest stored page of a chat, for the visit that asked for it.
struct storedMsg {
  std::string cid;
  std::uint64_t visit = 0;
  std::shared_ptr<MessagesResp> resp;  // absent when nothing was stored
};

// The service's answer about the session, for a run that began from the
// stored copy: the user (the service is there), or why not.
struct meMsg {
  std::optional<Me> me;
  std::optional<Error> err;
};

// What the find across all chats found for the text of query `seq`.
struct foundMsg {
  std::string text;
  std::uint64_t seq = 0;
  std::vector<FoundMessage> found;
};

// The quiet period that ends at `until` is over, if it is still the one.
struct quietEndMsg {
  std::int64_t until = 0;
};

// A frame held for a find query's answer is drawn anyway.
struct holdEndMsg {
  std::uint64_t seq = 0;
};

// A word from the rest of the program for the status line.
struct noticeMsg {
  std::string text;
};

struct wsStateMsg {
  bool online = false;
};

struct wsEventMsg : LiveEvent {};

struct pollTickMsg {};

// A load of this kind may be due now.
enum class LoadKind { kList, kPage };
struct loadDueMsg {
  LoadKind kind = LoadKind::kList;
  std::chrono::steady_clock::time_point at;  // what the timer was set for
};

struct statusClearMsg {
  std::int64_t seq = 0;
};

struct typingClearMsg {
  std::int64_t seq = 0;
};

struct logoutDoneMsg {};

// The clipboard did not take the text.
struct copyFailedMsg {
  std::string why;
};

// A second has passed since the chat's last read mark went out.
struct readDueMsg {
  std::string cid;
};

// The desktop could not open this address (no opener on the machine).
struct linkFailedMsg {
  std::string url;
};

// The user's editor ended, opened from this chat's field: the text it left.
struct editedMsg {
  std::string cid;
  std::expected<std::string, platform::EditorFailure> text;
};

using Msg =
    std::variant<term::KeyMsg, term::MouseMsg, term::WindowSizeMsg, chatsMsg, msgsMsg, olderMsg,
                 sentMsg, wsStateMsg, wsEventMsg, pollTickMsg, loadDueMsg, statusClearMsg,
                 typingClearMsg, logoutDoneMsg, linkFailedMsg, copyFailedMsg, readDueMsg, editedMsg,
                 term::FocusMsg, term::SuspendMsg, term::ResumeMsg, storedMsg, meMsg, noticeMsg,
                 foundMsg, holdEndMsg, quietEndMsg>;
using Cmd = term::Cmd<Msg, Effect>;

}  // namespace nemta::tui
