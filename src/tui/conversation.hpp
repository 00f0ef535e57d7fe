// The conversation pane: the open chat, its head, the message selection,
// the reply being written, the message field and who is typing. Its
// history's messages are a History (merging pages), laid out into lines by
// HistoryLines as far as each page changed them; drawing only reads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "tui/bindings.hpp"
#include "tui/canvas.hpp"
#include "tui/finder.hpp"
#include "tui/history.hpp"
#include "tui/history_lines.hpp"
#include "tui/layout.hpp"
#include "tui/message_text.hpp"
#include "tui/messages.hpp"
#include "tui/outcome.hpp"
#include "widget/textinput.hpp"
#include "widget/viewport.hpp"

namespace nemta::tui {

class ConversationPane {
 public:
  ConversationPane();

  // The open chat's id; "" when none is open.
  const std::string& chatID() const { return chatID_; }
  const ChatHead& head() const { return head_; }
  // The service says the user may not write here. Known only once a page
  // with messages has come; until then the service decides.
  bool refusesWriting() const;
  // Without the service nothing is sent: the text stays in the field.
  void setOffline(bool offline) { offline_ = offline; }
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
  // Opened at a message: once the history holds it, it is selected and on
  // screen; until then older pages are asked for (the store's first). Goes
  // on after each page that came.
  void seek(std::string messageID) { seeking_ = std::move(messageID); }
  Outcomes seekGoesOn();

  // The user's messages on their way, drawn below the history; `toBottom`
  // scrolls to them.
  void setPending(std::vector<HistoryLines::Pending> pending, std::int64_t now, bool toBottom);

  // The rows under the history: the field's, or the find line's one.
  int fieldRows() const { return finder_.shown() ? 1 : input_.rowsShown(); }
  widget::TextInput& field() { return input_; }
  const widget::TextInput& field() const { return input_; }

  const std::string& typing() const { return typing_; }
  void setTyping(std::string text) { typing_ = std::move(text); }

  // Where the pane's keys go while it has them: the field, the key after
  // the field's Ctrl+X, the messages, or the find line (over the field or
  // the messages, whichever had the keys).
  enum class Keys : unsigned char { kField, kAfterCtrlX, kMessages, kFinding };
  // The pane takes the keys at `at`, or gives them to the list; the
  // widgets' focus, the find line and the drawn selection follow.
  void takeKeys(Keys at);
  void giveKeysAway();
  bool hasKeys() const { return hasKeys_; }
  Keys keysAt() const { return keys_; }
  // The messages have the keys (the find line may be over them).
  bool selecting() const {
    return hasKeys_ && (keys_ == Keys::kMessages ||
                        (keys_ == Keys::kFinding && beforeFind_ == Keys::kMessages));
  }

  // The tables, one per place of the keys (conversation_keys.cpp says what
  // each act does).
  static constexpr Binding kFieldKeys[] = {
      {"enter", Act::kSend, "Enter — отправить", "отправить"},
      {"ctrl+j alt+enter", Act::kNewLine, {}, "новая строка", Needs::kAltEnter},
      // A Windows console keeps Alt+Enter; Shift+Enter comes as Ctrl+J.
      {"ctrl+j", Act::kNewLine, {}, "новая строка (и Shift+Enter)", Needs::kNoAltEnter},
      {"alt+e alt+у", Act::kOpenEditor, {}, "текст в своём редакторе"},  // у: E's place
      {"ctrl+x", Act::kStartCtrlX, {}, "Ctrl+X Ctrl+E — тоже в редакторе"},
      {"ctrl+f", Act::kStartFind, {}, "найти в переписке"},
      {"tab shift+tab", Act::kToMessages, "Tab — к сообщениям", "к сообщениям"},
      {"esc", Act::kLeaveField, "Esc — к чатам", "отменить ответ; назад к списку чатов"},
      {"pgup ctrl+u", Act::kScrollUp, "PgUp/PgDn — листать", "листать ленту назад (и колесо мыши)"},
      {"pgdown ctrl+d", Act::kScrollDown, {}, "листать ленту вперёд"},
      {"ctrl+end", Act::kToNewest, {}, "к новым сообщениям"},  // End stays the caret's
      {"ctrl+c", Act::kQuit, "Ctrl+C — выход", "выход"},
  };
  // The key after Ctrl+X in the field; any other is dropped with it.
  static constexpr Binding kAfterCtrlXKeys[] = {
      {"ctrl+e", Act::kOpenEditor, "Ctrl+X Ctrl+E — открыть в редакторе", "открыть в редакторе"},
      {"", Act::kDropKey, "другая клавиша — отмена", "отмена"},
  };
  static constexpr Binding kSelectionKeys[] = {
      {"j down", Act::kNextMessage, "↑↓ — сообщение", "сообщение ниже"},
      {"k up", Act::kPreviousMessage, {}, "сообщение выше; вверху — более ранние"},
      {"G end ctrl+end", Act::kToNewest, {}, "к новым сообщениям"},
      {"r", Act::kReply, "r — ответить", "ответить на сообщение"},
      {"esc", Act::kEscapeMessages, "Esc — к полю ввода", "закрыть поиск; к полю ввода"},
      {"y", Act::kCopy, "y — копировать", "скопировать текст"},
      {"o", Act::kOpenLink, "o — ссылка", "открыть ссылку из сообщения"},
      {"u", Act::kNextUnread, {}, "следующий непрочитанный чат"},
      {"/", Act::kStartFind, "/ — найти", "найти в переписке"},
      {"n", Act::kFindOlder, {}, "следующее найденное, раньше"},
      {"N", Act::kFindNewer, {}, "найденное позже"},
      {"i tab shift+tab enter", Act::kBackToField, {}, "к полю ввода"},
      {"q", Act::kQuit, {}, "выход"},
      {"?", Act::kShowHelp, "? — клавиши", "эта справка"},
  };
  static constexpr Binding kFindKeys[] = {
      {"enter", Act::kRunFind, "Enter — найти", "найти (n N — дальше, ближе)"},
      {"esc", Act::kCancelFind, "Esc — закрыть", "закрыть поиск"},
  };
  // The bottom line while the messages have the keys with a query found.
  static constexpr Binding kFoundHints[] = {
      {"n", Act::kFindOlder, "n — дальше"},
      {"N", Act::kFindNewer, "N — ближе"},
      {"esc", Act::kEscapeMessages, "Esc — закрыть поиск"},
  };
  // The binding of key `k` where the keys are now (none: it is typed);
  // where keys are commands, a key of the Russian layout stands for the
  // Latin one on its place.
  const Binding* binding(const term::Key& k, const KeyFacts& facts) const;
  // What an act of the tables does to the pane; the screen's own come back
  // as Pass.
  Outcomes act(Act a);
  // A key no row took: typed into the field or the find line.
  Outcomes type(const term::KeyMsg& key);
  // The bottom line while the pane has the keys.
  std::string hints(int width) const;
  // The page before the loaded history, when there is one; once it is in,
  // the view goes `up` lines further (the selection one message). Or, by
  // `by` lines, the view scrolled (the wheel).
  Outcomes loadOlder(int up);
  Outcomes scrollOrLoad(int by);
  // Whether an older page for this chat and visit is awaited; then what it
  // brought (none when it failed) and what finding or the key that asked
  // for it does next.
  bool awaitsOlder(std::string_view cid, std::uint64_t visit) const;
  Outcomes olderCame(std::shared_ptr<MessagesResp> page, std::int64_t now);
  // The user's editor ended: what it left becomes the field's text.
  Outcomes takeEdited(const editedMsg& msg);
  // The field's text with its reply, as a draft; and a draft into them.
  Draft draft() const;
  // All of it, past the field's limit: a draft is never cut.
  void putDraft(const Draft& draft);

  std::string userName(const std::string& id) const;
  // Each part of the pane at its region of the layout.
  void draw(Canvas& canvas, const Layout& layout) const;

 private:
  // The widgets' focus, the find line and the selection, as the keys are.
  void showKeys();
  // Finding (conversation_find.cpp).
  Outcomes startFind();
  Outcomes typeInFind(const term::KeyMsg& key);
  Outcomes runFind();
  Outcomes cancelFind();
  Outcomes findOlder();
  Outcomes findNewer();
  Outcomes found(int i);
  Outcomes searchOlder(int from);
  // An older page asked for the message opened at did not come.
  Outcomes seekFailed();
  // What was left out of the last text put into the field, said.
  Outcomes sayLeftOut() const;

  // The field's placeholder and whether it takes text, from refusesWriting.
  void showWhetherWritable();
  void scrollToSelection();
  int selectionOnScreen() const;
  std::string subtitle() const;
  // The history's shown lines, the find line's query marked in messages.
  std::string historyView() const;
  // The viewport's text while there are no messages.
  const char* emptyHint() const;

  bool hasKeys_ = false;
  bool offline_ = false;
  Keys keys_ = Keys::kField;
  Keys beforeFind_ = Keys::kField;
  int pendingUp_ = 0;  // how far the view goes once the older page is in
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
  std::string seeking_;  // the message the chat was opened at, till it is in
};

}  // namespace nemta::tui
