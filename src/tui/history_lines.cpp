// Laying the history out into lines.
#include "tui/history_lines.hpp"

#include <algorithm>
#include <ctime>

#include "style/layout.hpp"
#include "style/text.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"
#include "tui/clock.hpp"
#include "tui/message_text.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

std::string clock(std::int64_t ts) {
  const std::tm t = localTime(ts);
  return twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
}

// Two cells, as wide as kNoMark, so that swapping one for the other shifts no text. mark() finds
// the selected lines by this exact rendered prefix.
std::string selectionMark() {
  return accentStyle().render("▌ ");
}
constexpr std::string_view kNoMark = "  ";

// Narrower than this, the history is not laid out at all: a message's
// lines would be a few letters wide.
constexpr int kNarrowest = 10;

// A number that differs for each local day: tm_yday stays below 366, so the factor 1000 keeps
// years apart. 31 December 2023 gives 123 * 1000 + 364 = 123364, the next day 124000.
int localDay(std::int64_t ts) {
  const std::tm t = localTime(ts);
  return t.tm_year * 1000 + t.tm_yday;
}

// Pads on the left only: 15 cells of text in a width of 40 get 12 blanks. Text wider than the
// width gets none and is not cut here.
std::string centred(std::string_view text, int width) {
  const int pad = std::max(0, (width - text::displayWidth(text)) / 2);
  return std::string(static_cast<std::size_t>(pad), ' ') + dimStyle().render(text);
}

// The history's first line: what paging is doing or where it ended.
std::string historyTop(const History& h) {
  if (h.loadingOlder()) return "Загружаю историю…";
  // Asked before atStart(), as both can hold: a page cut to the cap may also be the service's
  // last, and then the start of the chat is not among the loaded messages.
  if (h.capped()) return "Дальше история не загружается";
  if (h.atStart()) return "Начало переписки";
  return {};
}

}  // namespace

std::string HistoryLines::nameOf(const History& h, const std::string& id) const {
  if (id == myID_) return "Вы";
  auto it = h.users().find(id);
  if (it != h.users().end() && !it->second.Name.empty()) return safe(it->second.Name);
  return "…";
}

// Lays everything out anew, and is what the partial layouts fall back on when tops_ and ends_ no
// longer match the history. Below kNarrowest it returns with the old lines and indexes untouched.
void HistoryLines::relayout(const History& h, std::int64_t now, bool keepBottom, int marked,
                            std::string_view empty) {
  const int W = vp_.width();
  if (W < kNarrowest) return;
  layoutDay_ = localDay(now);
  // The whole content is replaced below, the old tail with it. A count left over here would make
  // putTail cut that many message lines off the end.
  tail_ = 0;
  if (h.messages().empty()) {
    if (pending_.empty()) {
      vp_.setContent(style::place(W, vp_.height(), dimStyle().render(empty)));
    } else {
      vp_.setLines({});
      putTail(pendingLines(h));
    }
    tops_.clear();
    ends_.clear();
    marked_ = -1;
    if (keepBottom) vp_.gotoBottom();
    return;
  }
  // layoutRange writes by message index, so both vectors need their full size first; it also reads
  // marked_ to choose each prefix.
  tops_.assign(h.messages().size(), 0);
  ends_.assign(h.messages().size(), 0);
  marked_ = marked;
  std::deque<std::string> lines;
  layoutRange(h, 0, h.messages().size(), now, lines, 0);
  vp_.setLines(std::move(lines));
  putTail(pendingLines(h));
  drawTop(h);
  if (keepBottom) vp_.gotoBottom();
}

// The new list is kept even when the pane is too narrow to draw it, so the next full layout shows
// it.
void HistoryLines::setPending(const History& h, std::vector<Pending> pending) {
  if (pending.empty() && pending_.empty()) return;
  pending_ = std::move(pending);
  if (vp_.width() < kNarrowest) return;
  // Without messages the hint goes or comes: the caller lays out again.
  if (h.messages().empty()) return;
  // Asked before the tail changes the line count: a reader at the bottom follows the new tail, one
  // who scrolled up is left there.
  const bool atBottom = vp_.atBottom();
  putTail(pendingLines(h));
  if (atBottom) vp_.gotoBottom();
}

void HistoryLines::putTail(std::deque<std::string> lines) {
  const int end = vp_.lineCount();
  const int size = static_cast<int>(lines.size());
  vp_.replaceLines(end - tail_, end, std::move(lines));
  tail_ = size;
}

std::deque<std::string> HistoryLines::pendingLines(const History& h) const {
  std::deque<std::string> out;
  const int W = vp_.width();
  for (const Pending& p : pending_) {
    out.push_back(std::string(kNoMark) + senderLine(h, p.message) + " " +
                  dimStyle().render(p.mark));
    for (const std::string& line : messageLines(h, p.message, W))
      out.push_back(std::string(kNoMark) + line);
  }
  return out;
}

// Lays out messages first up to, not including, last. `base` is the viewport line where out[0]
// will stand, so tops_ and ends_ come out as viewport lines; ends_ is one past a message's last
// line.
void HistoryLines::layoutRange(const History& h, std::size_t first, std::size_t last,
                               std::int64_t now, std::deque<std::string>& out, int base) {
  const int W = vp_.width();
  const std::string mark = selectionMark();
  std::string prevDay;
  std::string prevSender;
  std::int64_t prevTs = 0;
  // The message before the range decides whether a day or sender line is due, so a part laid out
  // alone groups as it would in a full layout.
  if (first > 0) {
    const Message& before = h.messages()[first - 1];
    prevDay = dayLabel(before.TS, now);
    prevSender = before.SenderID;
    prevTs = before.TS;
  }
  for (std::size_t i = first; i < last; ++i) {
    const Message& m = h.messages()[i];
    const std::string day = dayLabel(m.TS, now);
    if (day != prevDay) {
      out.emplace_back();
      const int dashes = std::max(1, (W - static_cast<int>(text::runeCount(day)) - 2) / 2);
      out.push_back(dimStyle().render(repeat("─", dashes) + " " + day + " " + repeat("─", dashes)));
      prevDay = day;
      prevSender.clear();
    }
    const bool unreadHere = !h.firstUnread().empty() && m.ID == h.firstUnread();
    if (unreadHere) out.push_back(centred("Новые сообщения", W));
    // Taken after the day and unread lines, which therefore belong to no message: marking or
    // editing one leaves them alone.
    tops_[i] = base + static_cast<int>(out.size());
    const std::string prefix = static_cast<int>(i) == marked_ ? mark : std::string(kNoMark);
    // The unread line starts a new run, so its sender is named again.
    if (unreadHere || m.SenderID != prevSender || clampTime(m.TS) - clampTime(prevTs) > 300) {
      // The gap is measured from the message just before, not from the start of the run: times
      // 1000, 1200 and 1400 from one sender share a single sender line.
      out.push_back(prefix + senderLine(h, m));
    }
    prevSender = m.SenderID;
    prevTs = m.TS;
    for (const std::string& line : messageLines(h, m, W))
      out.push_back(prefix + line);
    ends_[i] = base + static_cast<int>(out.size());
  }
}

// For a message whose time and sender stayed the same, as in HistoryChange::edited; the
// neighbours' grouping rests on those two, so only their line numbers need to change.
void HistoryLines::layoutEdited(const History& h, std::size_t i, std::int64_t now) {
  if (vp_.width() < kNarrowest || tops_.size() != h.messages().size() ||
      ends_.size() != h.messages().size()) {
    return relayout(h, now, false, marked_, {});
  }
  const int top = tops_[i];
  const int end = ends_[i];
  std::deque<std::string> lines;
  // With base 0, tops_[i] becomes the number of lines above the message itself: 2 after a change
  // of day, for the blank and the heading. That many are dropped next, and the real top is put
  // back below.
  layoutRange(h, i, i + 1, now, lines, 0);
  // Its own lines only: a day or unread line above it stays as it is.
  lines.erase(lines.begin(), lines.begin() + tops_[i]);
  const int delta = static_cast<int>(lines.size()) - (end - top);
  const int offset = vp_.yOffset();
  vp_.replaceLines(top, end, std::move(lines));
  tops_[i] = top;
  ends_[i] = end + delta;
  for (std::size_t j = i + 1; j < h.messages().size(); ++j) {
    tops_[j] += delta;
    ends_[j] += delta;
  }
  // What is on screen below a message that grew or shrank above it stays.
  if (top < offset) vp_.setYOffset(offset + delta);
}

// The history must already hold the `count` new messages at its end. The size check catches an
// index that missed an earlier change.
void HistoryLines::layoutAppended(const History& h, std::size_t count, std::int64_t now) {
  if (vp_.width() < kNarrowest || ends_.size() + count != h.messages().size())
    return relayout(h, now, false, marked_, {});
  const std::size_t first = h.messages().size() - count;
  tops_.resize(h.messages().size());
  ends_.resize(h.messages().size());
  std::deque<std::string> lines;
  // New messages go above the ones on their way.
  const int base = vp_.lineCount() - tail_;
  layoutRange(h, first, h.messages().size(), now, lines, base);
  vp_.replaceLines(base, base, std::move(lines));
}

void HistoryLines::layoutPrepended(const History& h, std::size_t count, std::int64_t now) {
  if (vp_.width() < kNarrowest || ends_.empty() || ends_.size() + count != h.messages().size()) {
    return relayout(h, now, false, marked_, {});
  }
  // marked_ is an index, so it moves along with its message.
  if (marked_ >= 0) marked_ += static_cast<int>(count);
  // The formerly first message is laid out again with the new ones: its day
  // line or sender line may go now that something comes before it.
  const std::vector<int> oldTops = std::move(tops_);
  const std::vector<int> oldEnds = std::move(ends_);
  tops_.assign(h.messages().size(), 0);
  ends_.assign(h.messages().size(), 0);
  std::deque<std::string> lines;
  layoutRange(h, 0, count + 1, now, lines, 0);
  const int delta = ends_[count] - oldEnds[0];
  for (std::size_t i = 1; i < oldTops.size(); ++i) {
    tops_[count + i] = oldTops[i] + delta;
    ends_[count + i] = oldEnds[i] + delta;
  }
  const int offset = vp_.yOffset();
  vp_.replaceLines(0, oldEnds[0], std::move(lines));
  // What was on screen stays on its row.
  vp_.setYOffset(offset + delta);
}

void HistoryLines::drawTop(const History& h) {
  if (h.messages().empty() || vp_.lineCount() == 0 || vp_.width() < kNarrowest) return;
  vp_.setLine(0, centred(historyTop(h), vp_.width()));
}

// Changes the selection by swapping line prefixes, without wrapping any text again. An index of -1
// only clears the old mark.
void HistoryLines::mark(const History& h, int index) {
  if (index == marked_ || ends_.size() != h.messages().size()) return;
  const std::string mark = selectionMark();
  auto remark = [&](int message, std::string_view from, std::string_view to) {
    if (message < 0 || message >= static_cast<int>(ends_.size())) return;
    for (int l = tops_[static_cast<std::size_t>(message)];
         l < ends_[static_cast<std::size_t>(message)]; ++l) {
      const std::string& line = vp_.line(l);
      if (line.starts_with(from)) vp_.setLine(l, std::string(to) + line.substr(from.size()));
    }
  };
  remark(marked_, mark, kNoMark);
  remark(index, kNoMark, mark);
  marked_ = index;
}

void HistoryLines::showUnreadLine(const History& h) {
  const std::optional<std::size_t> index = h.indexOf(h.firstUnread());
  if (h.firstUnread().empty() || !index || *index >= tops_.size()) return;
  // layoutRange puts the unread line directly above the message's top.
  const int line = tops_[*index] - 1;
  if (vp_.lineCount() - line > vp_.height()) vp_.setYOffset(line);
}

// Day headings are worded relative to `now`, so they go stale once the local day changes.
bool HistoryLines::laidOutBefore(std::int64_t now) const {
  return layoutDay_ != localDay(now);
}

// A message's lines below its sender: the quote it answers, the body
// wrapped to the width, and its reactions.
std::vector<std::string> HistoryLines::messageLines(const History& h, const Message& m,
                                                    int width) const {
  std::vector<std::string> out;
  if (m.Reply) {
    const std::string full = m.Reply->Fragment ? "фрагмент " + fmtDur(m.Reply->Fragment->Start) +
                                                     "–" + fmtDur(m.Reply->Fragment->End)
                             : m.Reply->Text.empty() ? quotedLabel({}, m.Reply->Kind)
                                                     : safe(m.Reply->Text);
    // Below 13 cells there is no room for a quote: the name alone remains.
    const std::string shown = width - 12 > 0 ? text::clip(full, width - 12) : std::string();
    const std::string quoted = m.Reply->Fragment ? shown : withLinks(shown, full, "r" + m.ID);
    out.push_back(dimStyle().render("↪ " + nameOf(h, m.Reply->SenderID) + ": " + quoted));
  }
  // Two of the three cells go to the selection prefix that the callers put before each line.
  const std::string body = style::Style().width(width - 3).render(messageBody(m));
  for (auto line : style::splitLines(body))
    out.emplace_back(line);
  if (!m.Reactions.empty()) {
    std::string r;
    for (const Reaction& x : m.Reactions) {
      if (!r.empty()) r += "  ";
      r += safe(x.Emoji) + " " + std::to_string(x.Count);
    }
    out.push_back(dimStyle().render(r));
  }
  return out;
}

std::string HistoryLines::senderLine(const History& h, const Message& m) const {
  const style::Style nameStyle = m.Mine ? boldStyle() : boldStyle().foreground(accentColor());
  std::string meta = clock(m.TS);
  if (m.Edited) meta += " · изм.";
  if (m.Forwarded) meta += " · переслано";
  return nameStyle.render(nameOf(h, m.SenderID)) + " " + dimStyle().render(meta);
}

}  // namespace nemta::tui
