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
#include "tui/layout.hpp"
#include "tui/loads.hpp"
#include "tui/messages.hpp"
#include "tui/service.hpp"
#include "widget/textinput.hpp"
#include "widget/viewport.hpp"

namespace nemta::tui {

// Desktop notifications and the bell; the chat run fills these in.
struct Desktop {
  // Raises a notification without waiting for it.
  std::function<void(const std::string& title, const std::string& body)> notify;
  // A command that rings the terminal bell.
  std::function<Cmd()> bell;
  // Hands a web address to the system's opener; false when it could not.
  std::function<bool(const std::string& url)> openLink;
  // The bytes that raise the notification through the terminal instead,
  // where no desktop notifier is reachable; empty to use `notify`.
  std::function<std::string(const std::string& title, const std::string& body)> viaTerminal;
  // Gives memory freed by a large list or page back to the system.
  std::function<void()> returnMemory;
  // Puts text on the system's clipboard, where the program reaches one
  // itself (Windows); unset elsewhere. The reason when it could not.
  std::function<std::expected<void, std::string>(const std::string& text)> copyText;
};

// The pane with the keys: the chat list, the message field, or message
// selection.
enum class Focus { kList, kField, kMessages };
// Drawn over everything and answered by the next key.
enum class Overlay { kNone, kHelp, kSignOut };

// Where keys go, as one value: the pane with the keys, the search line
// that takes them before it, and an overlay that takes them before both.
struct Mode {
  Focus focus = Focus::kList;
  bool searching = false;
  Overlay overlay = Overlay::kNone;

  bool operator==(const Mode&) const = default;
};

struct model {
  std::shared_ptr<const Service> service;
  Me me;
  std::function<void(bool)> saveNote;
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

  Desktop desktop;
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

  // Half-written messages by chat, kept when a chat is left in any way;
  // `saveDrafts` writes them wherever they change.
  void takeDrafts(Drafts drafts);
  const Drafts& drafts() const { return drafts_.own(); }
  std::function<void(const Drafts&)> saveDrafts;
  // The open chat's field and reply become its draft.
  void keepDraft();
  // Keeps what is being written and stops (Ctrl+Z, SIGTSTP).
  Cmd suspend();
  // After a stop (Ctrl+Z): the live socket's connection, which may have
  // died meanwhile, is opened afresh.
  std::function<void()> reconnectLive;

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
};

// A new model for the chat run.
std::unique_ptr<model> newModel(Service service, Me me, bool notify,
                                std::function<void(bool)> saveNote, Desktop desktop = {});

}  // namespace nemta::tui
