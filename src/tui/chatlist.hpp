// The chat list pane: the chats, the ones the search leaves, the selection
// and how far the list is scrolled, the search field, and the unread counts
// seen last. Every change keeps the selection in view, so drawing only
// reads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/chats_reader.hpp"
#include "api/levels.hpp"
#include "api/packed_chats.hpp"
#include "api/records.hpp"
#include "style/color.hpp"
#include "term/events.hpp"
#include "tui/bindings.hpp"
#include "tui/canvas.hpp"
#include "tui/draft_book.hpp"
#include "tui/found.hpp"
#include "tui/layout.hpp"
#include "tui/outcome.hpp"
#include "widget/textinput.hpp"

namespace nemta::tui {

class ChatListPane {
 public:
  ChatListPane();

  // The service's list in place of the old one; the selected chat stays
  // selected while the search still shows it. Gives the indexes, in order,
  // of the chats of the new list whose unread count is above the one seen
  // last (0 for a chat never seen): the old list's, or the one a chat had
  // when it left. A list that says how it differs from this one costs what
  // changed.
  std::vector<std::size_t> replace(ChatList list);
  bool loaded() const { return loaded_; }
  std::size_t size() const { return chats_->size(); }
  // The list as the service gave it; its counts leave out what was read
  // here since, which unread() and chat() count.
  const PackedChats& chats() const { return *chats_; }
  std::int64_t unread(std::size_t i) const;
  Chat chat(std::size_t i) const;
  std::optional<Chat> byID(std::string_view id) const;
  // Clears a chat's unread count; false when it had none (or is not here).
  bool markRead(std::string_view id);

  // The chats' notification levels set here, and the level each chat has
  // (the service's mute decides where none is set).
  const Levels& levels() const { return levels_; }
  void setLevels(Levels levels);
  NotifyLevel level(std::size_t i) const;
  // The selected chat's level one step on: all, mentions, none (while found
  // results are shown, the selected result's chat). Its id and the new
  // level; none when no chat is selected.
  std::optional<std::pair<std::string, NotifyLevel>> cycleLevel();
  // Chats with an unread message that names the user, marked "@" before
  // their badge until their count goes to 0.
  bool mentioned(std::string_view id) const { return mentioned_.contains(id); }
  void markMentioned(std::string_view id);

  // Indexes of the chats that pass the search, in the list's order.
  const std::vector<int>& shown() const { return shown_; }
  // The selected row of shown(), and its chat (none when nothing shows).
  int selection() const { return sel_; }
  std::optional<Chat> selected() const;
  void select(int row);  // kept within the rows shown
  void moveBy(int rows);

  // The search line above the list: while typing in it (the screen's mode
  // says when), or while its text still filters the list.
  bool searching() const { return filter_.focused(); }
  bool searchShown() const { return searching() || filter_.length() > 0 || found_.shown(); }
  const widget::TextInput& filter() const { return filter_; }
  void setSearching(bool on);
  void clearSearch();  // the whole list again

  // The find across all chats, shown in place of the list (which stays as
  // it was behind it): typed into, or its results kept while the list has
  // the keys.
  const FoundList& found() const { return found_; }
  FoundList& found() { return found_; }
  bool findingAll() const { return found_.typing(); }
  void openFind();
  void setFindingAll(bool on) { found_.setTyping(on); }
  // An answer to the find line's query: the next query, if one waits.
  std::optional<FindStored> takeFound(foundMsg msg);
  // A line of the pane's own takes the keys: the search line or the find
  // line.
  bool typing() const { return searching() || findingAll(); }

  // The keys: the list's own, and the search line's while it takes them
  // (where it has no row for a key, it is typed into the line).
  static constexpr Binding kKeys[] = {
      {"j down", Act::kNextChat, "↑↓ — чаты", "чат ниже"},
      {"k up", Act::kPreviousChat, {}, "чат выше"},
      // Rows without a text of their own are named with the row above.
      {"g home", Act::kFirstChat, {}, "первый чат, последний"},
      {"G end", Act::kLastChat},
      {"pgup", Act::kChatPageUp, {}, "на страницу выше, ниже"},
      {"pgdown", Act::kChatPageDown},
      {"enter l right", Act::kOpenChat, "Enter — открыть", "открыть чат"},
      {"tab", Act::kToField, {}, "к полю ввода открытого чата"},
      {"/", Act::kStartSearch, "/ — поиск", "поиск чата"},
      {"esc", Act::kClearKeptSearch, {}, "сбросить оставленный поиск"},
      {"n", Act::kToggleNotify, "n — уведомления", "уведомления вкл/выкл"},
      {"m", Act::kCycleLevel, {}, "уведомления чата: все, упоминания, выкл"},
      {"N", Act::kCycleQuiet, {}, "тишина на час, до 9:00, снова со звуком"},
      {"r", Act::kRefresh, {}, "обновить"},
      {"L", Act::kAskSignOut, "L — выйти", "выйти из аккаунта на этом компьютере"},
      {"?", Act::kShowHelp, "? — клавиши", "эта справка"},
      {"q", Act::kQuit, "q — выход", "выход"},
      {"u", Act::kNextUnread, {}, "следующий непрочитанный чат"},
      {"ctrl+f", Act::kStartFindAll, {}, "найти сообщение во всех чатах"},
  };
  static constexpr Binding kSearchKeys[] = {
      {"enter", Act::kOpenFromSearch, "Enter — открыть", "открыть выбранный чат"},
      {"esc", Act::kCancelSearch, "Esc — сбросить поиск", "сбросить поиск"},
  };
  // The arrows still choose among the chats found (the help's title for
  // the search line says so). The find line across all chats takes the
  // same keys; while its results are kept, the list's keys act on them.
  static constexpr Binding kSearchArrows[] = {
      {"down", Act::kNextChat},
      {"up", Act::kPreviousChat},
      {"pgup", Act::kChatPageUp},
      {"pgdown", Act::kChatPageDown},
  };
  // The search line's hint while the list has the keys and its text still
  // filters the list.
  static constexpr Binding kKeptSearch[] = {
      {"esc", Act::kClearKeptSearch, "Esc — сбросить поиск ·"},
  };
  // The binding of key `k` where the keys are now (none: it is typed), and
  // what an act of it does to the pane; the screen's own come back as Pass.
  const Binding* binding(const term::Key& k, const KeyFacts& facts) const;
  Outcomes act(Act a);
  // A key no row took: typed into the search line or the find line while
  // it has the keys.
  Outcomes type(const term::KeyMsg& key);
  // The wheel over the pane, and a press on screen line y: the chat drawn
  // there opens, a result found is selected.
  void scroll(int rows);
  Outcomes press(int y);
  // The bottom line while the list has the keys.
  std::string hints(int width) const;
  // Selects the next chat with something unread after the selected one,
  // wrapping around: one not muted, else a muted one, and `open` only when
  // nothing else has anything new. Its id; none when nothing has.
  std::optional<std::string> selectNextUnread(std::string_view open);

  // The pane's place on the screen.
  void place(Rect pane);
  int top() const { return top_; }
  // The row of shown() drawn on screen line y; -1 where none is.
  int rowAt(int y) const;
  // The search line and the rows at their regions of the pane.
  void draw(Canvas& canvas, bool focused, std::int64_t now, const DraftBook& drafts) const;

 private:
  ListRegions regions() const { return listRegions(pane_, searchShown()); }
  // The chats the search finds; with where each chat was in the list
  // before and what the search showed of that one, only those that changed
  // are searched again.
  void applyFilter(const std::vector<std::uint32_t>* from = nullptr,
                   const std::vector<bool>* shownBefore = nullptr);
  // Selects the row of chat `id` where it shows; the selection in view.
  void selectID(std::string_view id);
  void keepSelectionInView();
  std::string drawRows(bool focused, std::int64_t now, const DraftBook& drafts) const;

  std::optional<std::size_t> indexOf(std::string_view id) const;
  std::vector<std::pair<std::string, std::int64_t>>::iterator departedAt(std::string_view id);
  bool readHere(std::size_t i) const;
  // The counts seen last for the new list's chats `which` (all of them when
  // none are given), with the old chats they are marked as staying.
  std::vector<std::int64_t> seenBefore(const PackedChats& next,
                                       const std::vector<std::size_t>* which,
                                       std::vector<bool>& stays);
  // The laid-out rows kept through a list that says where its chats were.
  void keepRowsDrawn(const ChatsChange& change);
  std::string drawRow(std::size_t index, bool isSelected, bool bar, std::string_view time,
                      std::string_view draft) const;
  // What a row shows of its level and mention, as one value for its cache.
  std::uint8_t marks(std::size_t index) const;
  // A change of a chat's marks: its row is laid out again.
  void marksChanged(std::string_view id);

  std::shared_ptr<const PackedChats> chats_;
  std::uint64_t version_ = 0;
  // Chats read here since the list came, by index, sorted: shown with no
  // unread count until the service's next list.
  std::vector<std::uint32_t> readHere_;
  bool loaded_ = false;
  // The unread counts of chats that left the list, by id, sorted; those
  // of the chats in it are their rows'.
  std::vector<std::pair<std::string, std::int64_t>> departed_;
  std::vector<int> shown_;
  int sel_ = 0;
  int top_ = 0;
  widget::TextInput filter_;
  FoundList found_;
  Levels levels_;
  std::set<std::string, std::less<>> mentioned_;
  Rect pane_;

  // Every change passes keepSelectionInView (or markRead), which counts it;
  // a drawing is kept until the count, the focus or a time shown changes,
  // so that frames for the other pane cost the list nothing.
  std::uint64_t changes_ = 0;
  struct Drawn {
    std::uint64_t changes = ~std::uint64_t{0};
    bool focused = false;
    std::uint64_t drafts = ~std::uint64_t{0};
    std::string times;
    std::string text;
  };
  mutable Drawn drawn_;
  // The rows on screen as last laid out, each kept while its chat and what
  // else it shows stay the same.
  struct RowDrawn {
    std::uint32_t index = 0;
    bool selected = false;
    bool bar = false;
    int width = 0;
    style::Profile profile = style::Profile::kNoColor;
    bool dark = false;
    std::string time;
    std::string draft;
    std::uint8_t marks = 0;
    std::string text;
  };
  mutable std::vector<RowDrawn> rowsDrawn_;
};

// A chat's last activity as the list shows it: the time today, the weekday
// within six days, else the date.
std::string relTime(std::int64_t ts, std::int64_t now);

}  // namespace nemta::tui
