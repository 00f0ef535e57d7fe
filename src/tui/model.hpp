// The screen's whole state and everything that changes it: Init, Update,
// View. Only the event loop touches a model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tui/bindings.hpp"
#include "tui/chatlist.hpp"
#include "tui/commands.hpp"
#include "tui/conversation.hpp"
#include "tui/draft_book.hpp"
#include "tui/layout.hpp"
#include "tui/messages.hpp"
#include "tui/mode.hpp"
#include "tui/outbox.hpp"

namespace nemta::tui {

struct model {
  Me me;
  // What the system lets keys do (suspend, Alt+Enter): which bindings
  // there are and what the key help names.
  KeyFacts keys;
  int w = 0;
  int h = 0;
  ChatList list;
  Conversation conv;
  bool online = false;
  bool notify = false;
  bool authLost = false;
  bool loggedOut = false;
  std::string status;
  std::int64_t statusSeq = 0;
  // The one status with no time limit: it stays until the program ends.
  static constexpr std::string_view kSigningOut = "Выхожу из аккаунта…";

  // Unix seconds now; local time is what TZ says.
  std::function<std::int64_t()> now;

  Cmd Init();
  Cmd Update(Msg msg);
  std::string View() const;
  // Nothing drawn changed since the last View(): the messages that only
  // move loads along (a "message" event, a load or read timer) change
  // nothing on screen until the answers come.
  bool viewUnchanged() const { return !viewDirty_; }

  Cmd setStatus(std::string text);
  // Clears a status that is about what was on screen; the sign-out's stays.
  void dropStatus();

  const Mode& mode() const { return mode_; }
  // Whether the user is reading this chat: open, with the keys in its pane,
  // and the terminal focused (as far as the terminal tells).
  bool reading(std::string_view cid) const;
  // The one way the mode changes: the widgets' focus and the drawn
  // selection follow it here.
  void setMode(Mode next);
  void focusOn(Focus focus);
  void setSearching(bool on);
  void showOverlay(Overlay overlay);

  // Where everything lies for the current size and state.
  Layout screenLayout() const;
  bool twoPane() const { return screenLayout().twoPane; }
  // Opens a chat with the keys at its field, or where `then` says.
  Cmd openChat(const std::string& id, Focus then = Focus::kField);
  void closeChat();

  // The list and the open chat's page as soon as the gates let them.
  Cmd reloadSoon();
  // The monotonic clock the gates read; tests set their own.
  std::function<LoadGate::Time()> clock;

  // Half-written messages by chat, kept when a chat is left in any way and
  // saved, after the update that changed them, through the runtime.
  const Drafts& drafts() const { return drafts_.own(); }
  // The open chat's field and reply become its draft.
  void keepDraft();
  // At the end of the run: texts still queued behind another send never
  // went; each goes back in front of its chat's draft, so none is lost.
  void keepQueued();
  // Both at the end of the run: the drafts to save, where they changed
  // since the last save.
  std::optional<Drafts> endRun();
  // Keeps what is being written and stops (Ctrl+Z, SIGTSTP).
  Cmd suspend();

  // Keys and mouse.
  Cmd key(const term::KeyMsg& msg);
  Cmd mouse(const term::MouseMsg& msg);

  void renderMsgs(bool keepBottom) { conv.relayout(now(), keepBottom); }

 private:
  // The answers to messages, beside Update (model.cpp); what keys do,
  // beside the tables that say which key does it (keys.cpp); finding.
  struct Events;
  struct Keys;
  struct Find;
  friend std::vector<HelpSection> helpSections();
  friend std::vector<std::string_view> boundKeyNames();
  friend std::unique_ptr<model> newModel(Me, bool, Drafts, KeyFacts);

  // The sign-out question, the status, or the keys of the mode.
  std::string bottomView() const;

  // What of the state moves a region, and the size.
  Shape shape() const;
  // Sizes the panes and lays the history out again where the size, the
  // shape or the open chat changed since the last time: once, after each
  // Update.
  void settleLayout();
  struct Placed {
    int w = 0, h = 0;
    Shape shape;
    std::uint64_t visit = 0;
    bool operator==(const Placed&) const = default;
  };
  std::optional<Placed> placed_;

  Mode mode_;
  int helpTop_ = 0;  // the first line of the key help shown
  DraftBook drafts_;
  bool draftsChanged_ = false;  // since the last save was asked for
  LoadPlan loads_;
  Outbox outbox_;
  // Latest pages asked for so far, for the outbox.
  std::uint64_t pagesAsked_ = 0;
  // Chats with a page in flight to settle a lost send's outcome.
  std::set<std::string, std::less<>> checking_;
  std::int64_t typingSeq_ = 0;
  std::string typingUID_;  // whose typing line is shown
  int pendingUp_ = 0;
  bool terminalFocused_ = true;
  mutable bool viewDirty_ = true;
};

// A new model for the chat run: the drafts kept from earlier runs, and
// what the system lets keys do.
std::unique_ptr<model> newModel(Me me, bool notify, Drafts drafts = {}, KeyFacts keys = {});

}  // namespace nemta::tui
