// The history laid out into the viewport's lines: day lines, the unread
// line, the history's first line, sender lines, each message's lines and
// the selection's mark, with where every message starts and ends. Lays out
// only as far as a page changed the history.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tui/history.hpp"
#include "widget/viewport.hpp"

namespace nemta::tui {

class HistoryLines {
 public:
  // The signed-in user, whose messages are "Вы".
  void setMe(std::string id) { myID_ = std::move(id); }
  // A sender as the lines name them.
  std::string nameOf(const History& h, const std::string& id) const;

  widget::Viewport& viewport() { return vp_; }
  const widget::Viewport& viewport() const { return vp_; }
  // The first line of each message, and the line after its last.
  const std::vector<int>& tops() const { return tops_; }
  const std::vector<int>& ends() const { return ends_; }
  // Every message of `h` is laid out.
  bool cover(const History& h) const {
    return tops_.size() == h.messages().size() && ends_.size() == h.messages().size();
  }

  // All of it again, at the bottom when asked; `marked` is the message
  // drawn as selected (-1: none), `empty` the text while there are none.
  void relayout(const History& h, std::int64_t now, bool keepBottom, int marked,
                std::string_view empty);
  // Message i again, in place, its neighbours as they are.
  void layoutEdited(const History& h, std::size_t i, std::int64_t now);
  // The last `count` messages are new: laid out after the others.
  void layoutAppended(const History& h, std::size_t count, std::int64_t now);
  // The first `count` messages are new: laid out above the others, what is
  // on screen staying on its row.
  void layoutPrepended(const History& h, std::size_t count, std::int64_t now);
  // The first line: what paging is doing or where it ended.
  void drawTop(const History& h);
  // Moves the selection's mark to message `index` (-1: none), changing only
  // the lines of the two messages.
  void mark(const History& h, int index);
  // With the visit's first page: the view opened at the unread line when
  // the unread do not fit.
  void showUnreadLine(const History& h);
  // The user's messages on their way, below the history: each under its
  // own sender line, which carries `mark`. Kept below whatever a page adds.
  // With no messages, relayout() puts them in place of the hint.
  struct Pending {
    Message message;
    std::string mark;
  };
  void setPending(const History& h, std::vector<Pending> pending);
  // Laid out on another local day than `now`'s, so its day lines
  // ("Сегодня", "Вчера") no longer hold.
  bool laidOutBefore(std::int64_t now) const;

 private:
  // Lays out messages [first, last) after the message before `first` into
  // `out`, whose first line is line `base` of the history.
  void layoutRange(const History& h, std::size_t first, std::size_t last, std::int64_t now,
                   std::deque<std::string>& out, int base);
  std::vector<std::string> messageLines(const History& h, const Message& m, int width) const;
  // A message's sender and time, above a run of its sender's messages.
  std::string senderLine(const History& h, const Message& m) const;

  // The lines of `pending_`, the last `tail_` lines of the viewport.
  std::deque<std::string> pendingLines(const History& h) const;
  void putTail(std::deque<std::string> lines);

  std::string myID_;
  std::vector<Pending> pending_;
  int tail_ = 0;
  widget::Viewport vp_{40, 10};
  std::vector<int> tops_;
  std::vector<int> ends_;
  int marked_ = -1;     // the message drawn as selected
  int layoutDay_ = -1;  // the local day of the last layout
};

}  // namespace nemta::tui
