// The conversation pane: the open chat, its head, the message selection,
// the reply being written, the message field and who is typing. Its
// history's messages are a History (merging pages), laid out into lines by
// HistoryLines as far as each page changed them; drawing only reads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "tui/canvas.hpp"
#include "tui/finder.hpp"
#include "tui/history.hpp"
#include "tui/history_lines.hpp"
#include "tui/layout.hpp"
#include "tui/message_text.hpp"
#include "widget/textinput.hpp"
#include "widget/viewport.hpp"

namespace nemta::tui {

class Conversation {
 public:
  Conversation();

  // The open chat's id; "" when none is open.
  const std::string& chatID() const { return chatID_; }
  const ChatHead& head() const { return head_; }
  // The service says the user may not write here. Known only once a page
  // with messages has come; until then the service decides.
  bool refusesWriting() const;
  const History& history() const { return history_; }
  const std::deque<Message>& messages() const { return history_.messages(); }
  const std::map<std::string, User>& users() const { return history_.users(); }
  void rememberUser(const User& user) { history_.rememberUser(user); }
  // The signed-in user, whose messages are "Вы".
  void setMe(std::string id) { lines_.setMe(std::move(id)); }
  // Once the chat list has come, a chat without messages is empty, not
  // still loading.
  void listArrived() { listLoaded_ = true; }

  // Opens a chat: another one starts a new visit, empty, with the list's
  // title and unread count (the field is filled from the drafts by whoever
  // opens it); closing leaves it shown unless `hide`.
  void open(const std::string& id, const Chat* fromList);
  void close(bool hide);
  void retitle(const std::string& title) { head_.Title = title; }
  // Counts the opens of another chat: answers for an earlier visit are
  // dropped.
  std::uint64_t visit() const { return visit_; }
  // The latest page of the open chat, merged into the history (which
  // see), laid out as far as it changed it.
  void takePage(MessagesResp page, std::int64_t now);
  // The visit's latest page failed before any came: the pane says so until
  // one does.
  void pageFailed(std::int64_t now);
  bool loadFailed() const { return loadFailed_ && !history_.started(); }

  // Older history, a page at a time, one request at a time.
  bool canLoadOlder() const { return history_.canLoadOlder(); }
  // Marks a page as on its way; gives the `before` to ask with.
  std::string startLoadingOlder();
  // An older page of this visit: what it brings goes above without moving
  // what is on screen. False when it brought nothing older.
  bool takeOlder(MessagesResp page, std::int64_t now);
  void olderFailed();
  bool loadingOlder() const { return history_.loadingOlder(); }
  // The message above which "Новые сообщения" is drawn; "" for none.
  const std::string& firstUnread() const { return history_.firstUnread(); }

  // The viewport's size for the history, the field's width from it.
  void resize(Rect history, std::int64_t now);
  // Lays the history out again; at the bottom when asked.
  void relayout(std::int64_t now, bool keepBottom = false);
  // The history was laid out on another local day than `now`'s, so its
  // day lines ("Сегодня", "Вчера") no longer hold.
  bool laidOutBefore(std::int64_t now) const { return lines_.laidOutBefore(now); }
  const widget::Viewport& viewport() const { return lines_.viewport(); }
  void scrollBy(int by);
  // To the newest message, at the bottom.
  void scrollToNewest();
  // Something new came below the view while it was scrolled up; shown as
  // a mark on the history's last row until the view is at the bottom.
  bool newBelow() const { return newBelow_ && !lines_.viewport().atBottom(); }
  // The first line of each message in the laid-out history.
  const std::vector<int>& messageTops() const { return lines_.tops(); }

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

  // The find line and finding: the nearest message from `from` on, going
  // `step` (-1 older, 1 newer), that holds the query; -1 when none does.
  Finder& finder() { return finder_; }
  const Finder& finder() const { return finder_; }
  int find(int from, int step) const;
  // Selects message i and scrolls it into view.
  void selectMessage(int i);

  // The user's messages on their way, drawn below the history; `toBottom`
  // scrolls to them.
  void setPending(std::vector<HistoryLines::Pending> pending, std::int64_t now, bool toBottom);

  widget::TextInput& field() { return input_; }
  const widget::TextInput& field() const { return input_; }

  const std::string& typing() const { return typing_; }
  void setTyping(std::string text) { typing_ = std::move(text); }

  std::string userName(const std::string& id) const;
  // Each part of the pane at its region of the layout.
  void draw(Canvas& canvas, const Layout& layout) const;

 private:
  // The field's placeholder and whether it takes text, from refusesWriting.
  void showWhetherWritable();
  void scrollToSelection();
  int selectionOnScreen() const;
  std::string subtitle() const;
  // The history's shown lines, the find line's query marked in messages.
  std::string historyView() const;
  // The viewport's text while there are no messages.
  const char* emptyHint() const;

  bool listLoaded_ = false;
  bool loadFailed_ = false;
  bool newBelow_ = false;
  bool selecting_ = false;
  std::string chatID_;
  ChatHead head_;
  History history_;
  HistoryLines lines_;
  int sel_ = -1;
  std::uint64_t visit_ = 0;
  std::optional<Message> replyTo_;
  widget::TextInput input_;
  Finder finder_;
  std::string typing_;
};

}  // namespace nemta::tui
