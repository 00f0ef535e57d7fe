// The conversation pane: the open chat, its head, the messages and their
// senders, the message selection, the reply being written, the message
// field, the history's viewport and who is typing. The history is laid out
// into the viewport when it changes, so drawing only reads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "tui/layout.hpp"
#include "widget/textinput.hpp"
#include "widget/viewport.hpp"

namespace nemta::tui {

class Conversation {
 public:
  Conversation();

  // The open chat's id; "" when none is open.
  const std::string& chatID() const { return chatID_; }
  const ChatHead& head() const { return head_; }
  const std::deque<Message>& messages() const { return msgs_; }
  const std::map<std::string, User>& users() const { return users_; }
  void rememberUser(const User& user) { users_[user.ID] = user; }
  // The signed-in user, whose messages are "Вы".
  void setMe(std::string id) { myID_ = std::move(id); }
  // Once the chat list has come, a chat without messages is empty, not
  // still loading.
  void listArrived() { listLoaded_ = true; }

  // The most messages a visit keeps; paging stops there.
  static constexpr std::size_t kMaxMessages = 10000;

  // Opens a chat: another one starts a new visit, empty, with the list's
  // title, draft and unread count; closing leaves it shown unless `hide`.
  void open(const std::string& id, const Chat* fromList);
  void close(bool hide);
  void retitle(const std::string& title) { head_.Title = title; }
  // Counts the opens of another chat: answers for an earlier visit are
  // dropped.
  std::uint64_t visit() const { return visit_; }
  // The latest page of the open chat, merged into what is loaded: new
  // messages at the end, changed ones in place, older pages kept.
  void takePage(MessagesResp page, std::int64_t now);

  // Older history, a page at a time, one request at a time.
  bool canLoadOlder() const;
  // Marks a page as on its way; gives the `before` to ask with.
  std::string startLoadingOlder();
  // An older page of this visit: what it brings goes above without moving
  // what is on screen. False when it brought nothing older.
  bool takeOlder(MessagesResp page, std::int64_t now);
  void olderFailed();
  bool loadingOlder() const { return loadingOlder_; }
  // The message above which "Новые сообщения" is drawn; "" for none.
  const std::string& firstUnread() const { return firstUnreadID_; }

  // The viewport's size for the history, the field's width from it.
  void resize(Rect history, std::int64_t now);
  // Lays the history out again; at the bottom when asked.
  void relayout(std::int64_t now, bool keepBottom = false);
  // The history was laid out on another local day than `now`'s, so its
  // day lines ("Сегодня", "Вчера") no longer hold.
  bool laidOutBefore(std::int64_t now) const;
  const widget::Viewport& viewport() const { return vp_; }
  void scrollBy(int lines) { vp_.setYOffset(vp_.yOffset() + lines); }
  // The first line of each message in the laid-out history.
  const std::vector<int>& messageTops() const { return tops_; }

  // Message selection; -1 before any.
  int selection() const { return sel_; }
  const Message* selected() const;
  // Whether the selection is drawn: while the messages have the keys. On,
  // the remembered message stays selected while it is on screen; else the
  // last message on screen is (the last message when none is laid out).
  void showSelection(bool on);
  void moveSelection(int by);

  const std::optional<Message>& replyTo() const { return replyTo_; }
  void replyTo(const Message& m) { replyTo_ = m; }
  void cancelReply() { replyTo_.reset(); }

  widget::TextInput& field() { return input_; }
  const widget::TextInput& field() const { return input_; }

  const std::string& typing() const { return typing_; }
  void setTyping(std::string text) { typing_ = std::move(text); }

  std::string userName(const std::string& id) const;
  // The pane in the layout's regions.
  std::string view(const Layout& layout) const;

 private:
  void scrollToSelection();
  int selectionOnScreen() const;
  // Lays out messages [first, last) after the message before `first`
  // into `out`, whose first line is line `base` of the history.
  void layoutRange(std::size_t first, std::size_t last, std::int64_t now,
                   std::deque<std::string>& out, int base);
  // The history's first line: what paging is doing or where it ended.
  std::string historyTop() const;
  void drawHistoryTop();
  // The last `count` messages are new: laid out after the others.
  void layoutAppended(std::size_t count, std::int64_t now);
  // Message i again, in place, its neighbours as they are.
  void layoutEdited(std::size_t i, std::int64_t now);
  // The first `count` messages are new: laid out above the others.
  void layoutPrepended(std::size_t count, std::int64_t now);
  // Where message `m` (its id) is loaded, searched from one end.
  std::optional<std::size_t> find(const Message& m, bool fromEnd) const;
  // With the visit's first page: which message the unread line goes above,
  // and the view opened at that line when the unread do not fit.
  void placeUnreadLine();
  void showUnreadLine();
  // Moves the selection's mark in the laid-out history to message `index`
  // (-1: none), changing only the lines of the two messages.
  void markSelection(int index);
  std::vector<std::string> messageLines(const Message& m, int width) const;
  std::string subtitle() const;
  // The viewport's text while there are no messages.
  const char* emptyHint() const;
  // A message's sender and time, above a run of its sender's messages.
  std::string senderLine(const Message& m) const;

  std::string myID_;
  bool listLoaded_ = false;
  bool selecting_ = false;
  std::string chatID_;
  ChatHead head_;
  // A deque: older pages go in front without moving or reallocating the
  // rest.
  std::deque<Message> msgs_;
  std::map<std::string, User> users_;
  std::vector<int> tops_;
  std::vector<int> ends_;  // the line after each message's last
  int marked_ = -1;        // the message drawn as selected
  int layoutDay_ = -1;     // the local day of the last layout
  int sel_ = -1;
  std::uint64_t visit_ = 0;
  bool hasOlder_ = false;  // the service has messages older than the loaded
  bool atStart_ = false;   // it said there are none
  bool loadingOlder_ = false;
  bool capped_ = false;            // kMaxMessages reached
  std::int64_t unreadAtOpen_ = 0;  // placed by the visit's first page
  bool pageArrived_ = false;
  std::string firstUnreadID_;
  std::optional<Message> replyTo_;
  widget::TextInput input_;
  widget::Viewport vp_{40, 10};
  std::string typing_;
  // The last drawing and what it was drawn from: a frame for the list or
  // the header alone passes the same lines and costs the pane no styling.
  struct Drawn {
    std::string lines;
    int width = -1;
    int height = -1;
    std::string text;
  };
  mutable Drawn drawn_;
};

// Texts of the conversation that need no pane.
std::string mediaLabel(const std::vector<Media>& media, const std::string& kind);
std::string fmtDur(double seconds);
std::string messageBody(const Message& m);
// The first web address of a message's text; "" when there is none.
std::string firstWebAddress(std::string_view text);
// `shown` (all of `full`, or its start clipped with "…") with the web
// addresses of `full` drawn as links; `idBase` keeps their ids apart.
std::string withLinks(std::string_view shown, std::string_view full, std::string_view idBase);
// "Сегодня", "Вчера" or the date, for the day lines of the history.
std::string dayLabel(std::int64_t ts, std::int64_t now);

}  // namespace nemta::tui
