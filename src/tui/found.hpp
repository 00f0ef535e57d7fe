// The find across all chats: its line in place of the chat list's search
// line, the stored messages that hold the words typed, newest first, the
// one selected and how far they are scrolled. Its queries go one at a
// time, the latest text next; drawing only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/case.hpp"
#include "tui/canvas.hpp"
#include "tui/effects.hpp"
#include "tui/layout.hpp"
#include "tui/loads.hpp"
#include "tui/messages.hpp"
#include "widget/textinput.hpp"

namespace nemta::tui {

class FoundList {
 public:
  FoundList();

  // Shown from open() to close(), in place of the list; typed into while
  // its line has the keys.
  bool shown() const { return shown_; }
  bool typing() const { return field_.focused(); }
  // An empty line that has the keys, and no results.
  void open();
  // The list again; an answer on its way is not shown.
  void close();
  void setTyping(bool on);
  const widget::TextInput& field() const { return field_; }
  // Whose messages are "Вы".
  void setMe(std::string id) { me_ = std::move(id); }

  // A key for the line: the query to start when its text changed and no
  // other runs (then it goes once that one is back).
  std::optional<FindStored> type(const term::KeyMsg& key);
  // An answer, with the titles of its chats (by result; "" for a chat the
  // list no longer has); the query to start next, when a newer text waits.
  std::optional<FindStored> take(foundMsg msg, std::vector<std::string> titles);

  const std::vector<FoundMessage>& results() const { return results_; }
  // The selected result; none while there are none.
  int selection() const { return sel_; }
  const FoundMessage* selected() const;
  void select(int row);
  void moveBy(int rows);
  // "Найдено 12 в сохранённом"; "" before the words typed had an answer.
  std::string count() const;

  void place(const ListRegions& regions);
  // The result drawn on screen line y; -1 where none is.
  int rowAt(int y) const;
  void draw(Canvas& canvas, bool focused, std::int64_t now) const;

 private:
  // Words typed have had their answer (a blank line asks nothing).
  bool answered() const { return !text::trimSpace(answered_).empty(); }
  void keepSelectionInView();
  std::string drawRows(bool focused, std::int64_t now) const;
  std::string drawResult(std::size_t i, bool isSelected, bool bar, std::string_view time) const;

  widget::TextInput field_;
  bool shown_ = false;
  FindQueue queries_;
  std::string asked_;     // the text of the latest query asked
  std::string answered_;  // the text the results are for; "" for none

  std::vector<FoundMessage> results_;
  std::vector<std::string> titles_;
  bool more_ = false;  // more were found than are shown
  std::string me_;
  int sel_ = 0;
  int top_ = 0;
  ListRegions regions_;
  std::uint64_t changes_ = 0;
  struct Drawn {
    std::uint64_t changes = ~std::uint64_t{0};
    bool focused = false;
    std::string times;
    std::string text;
  };
  mutable Drawn drawn_;
};

// A message's time as the found results show it: the list's time forms,
// with the time of day after a day.
std::string foundTime(std::int64_t ts, std::int64_t now);

}  // namespace nemta::tui
