// The screen's whole state and everything that changes it: Init, Update,
// the commands that call the service, the timers, and the column split.
// Only the event loop touches a model.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/drafts.hpp"
#include "api/records.hpp"
#include "tui/bindings.hpp"
#include "tui/chatlist.hpp"
#include "tui/conversation.hpp"
#include "tui/draft_book.hpp"
#include "tui/hooks.hpp"
#include "tui/layout.hpp"
#include "tui/loads.hpp"
#include "tui/messages.hpp"
#include "tui/mode.hpp"
#include "tui/service.hpp"
#include "widget/textinput.hpp"
#include "widget/viewport.hpp"

namespace nemta::tui {

struct model {
  std::shared_ptr<const Service> service;
  Me me;
  Hooks hooks;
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
  std::int64_t typingSeq = 0;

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
  // Sizes the panes and lays the history out again.
  void layout();
  // Opens a chat with the keys at its field, or where `then` says.
  Cmd openChat(const std::string& id, Focus then = Focus::kField);
  void closeChat();

  // The loads themselves; when they start is the gates' (listLoads_,
  // pageLoads_) to say.
  Cmd loadChats(std::uint64_t seq = 0) const;
  Cmd loadMsgs(const std::string& id, std::uint64_t seq = 0) const;
  // The list and the open chat's page as soon as the gates let them (the
  // start, a send, the poll, `r`, a resume).
  Cmd reloadSoon();
  // The monotonic clock the gates read; tests set their own.
  std::function<LoadGate::Time()> clock;
  Cmd loadOlder(const std::string& id, std::uint64_t visit, const std::string& before) const;
  Cmd pollTick() const;
  Cmd sendCmd(const std::string& cid, const std::string& text, const std::string& replyTo,
              std::optional<Message> reply = {}) const;
  Cmd markReadCmd(const std::string& cid) const;
  Cmd logoutCmd() const;

  // Half-written messages by chat, kept when a chat is left in any way and
  // saved through the hooks wherever they change.
  const Drafts& drafts() const { return drafts_.own(); }
  // The open chat's field and reply become its draft.
  void keepDraft();
  // Keeps what is being written and stops (Ctrl+Z, SIGTSTP).
  Cmd suspend();

  // Keys and mouse.
  Cmd key(const term::KeyMsg& msg);
  Cmd mouse(const term::MouseMsg& msg);

  // Drawing.
  std::string helpView() const;
  void renderMsgs(bool keepBottom) { conv.relayout(now(), keepBottom); }

 private:
  std::string headerView() const;
  std::string bodyView(const Layout& layout) const;
  // The sign-out question, the status, or the keys of the mode.
  std::string bottomView() const;

  Cmd onChats(chatsMsg msg);
  Cmd onMsgs(msgsMsg msg);
  Cmd onOlder(olderMsg msg);
  // Asks for the page before the loaded history when there is one; once it
  // is in, the view goes `up` lines further (the selection one message).
  Cmd loadOlderIfAtTop(int up);
  Cmd onSent(const sentMsg& msg);
  Cmd onPollTick();
  Cmd onEvent(const wsEventMsg& ev);
  Cmd onError(const Error& err);
  // Marks the open chat read when it is being read and the list counts
  // something unread in it.
  Cmd markReadIfReading();
  // The service's read mark, at most once a second a chat; a mark asked
  // for within the second goes when it is over.
  Cmd markReadSoon(const std::string& cid);
  bool terminalFocused_ = true;
  mutable bool viewDirty_ = true;
  // Starts the loads that are due and sets one timer for each that will be.
  Cmd pumpLoads();
  Cmd pumpLoad(LoadGate& gate, std::optional<LoadGate::Time>& timer, LoadKind kind,
               const std::function<Cmd(std::uint64_t)>& load);
  // The list's load: 250 ms after a burst's last event, within 1 s of its
  // first. The page's: at once, but 250 ms apart.
  LoadGate listLoads_{{.quiet = std::chrono::milliseconds(250),
                       .ceiling = std::chrono::milliseconds(1000),
                       .spacing = {}}};
  LoadGate pageLoads_{{.quiet = {}, .ceiling = {}, .spacing = std::chrono::milliseconds(250)}};
  std::optional<LoadGate::Time> listTimer_, pageTimer_;
  // Chats whose mark went out within the last second: whether another is due.
  std::map<std::string, bool, std::less<>> readDue_;
  // A notification on the desktop, or through the terminal between frames.
  Cmd raise(const std::string& title, const std::string& body);
  Mode mode_;
  int pendingUp_ = 0;
  DraftBook drafts_;
  void setDraft(const std::string& cid, Draft draft);
  // A message that failed to go, kept so that it is not lost.
  void keepUnsent(const std::string& cid, const Draft& sent);

  // A command whose work asks the service on a worker thread.
  template <class Work>
  Cmd call(std::string label, Work work) const;

  // What keys do, beside the tables that say which key does it (keys.cpp).
  struct Keys;
  friend std::vector<HelpRow> helpRows();
  friend std::vector<std::string_view> boundKeyNames();
  friend std::unique_ptr<model> newModel(Service, Me, bool, Drafts, Hooks);
};

// A new model for the chat run: the drafts kept from earlier runs, and
// the hooks it reaches the rest of the program through (unset ones do
// nothing).
std::unique_ptr<model> newModel(Service service, Me me, bool notify, Drafts drafts = {},
                                Hooks hooks = {});

}  // namespace nemta::tui
