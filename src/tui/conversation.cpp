// The conversation pane: header, history in the viewport, reply bar and
// input line; and the texts of a message.
#include "tui/conversation.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "style/layout.hpp"
#include "style/symbols.hpp"
#include "style/text.hpp"
#include "text/case.hpp"
#include "text/links.hpp"
#include "text/plural.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"
#include "tui/clock.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

std::string clock(std::int64_t ts) {
  const std::tm t = localTime(ts);
  return twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// A link's id from the message it is in and its place there: the same on
// every frame, letters and digits only whatever the service's ids hold.
std::string linkID(std::string_view base, int n) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : base) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int shift = 60; shift >= 0; shift -= 4)
    id += kHex[(h >> shift) & 0xF];
  return id + "-" + std::to_string(n);
}

}  // namespace

std::string fmtDur(double seconds) {
  // The service's figure may be anything a double holds: NaN and negative
  // values show as 0:00, and the largest shown is about three centuries.
  constexpr double kLongest = 1e10;
  const double clamped = seconds >= 0 ? std::min(seconds, kLongest) : 0.0;
  const long long n = static_cast<long long>(clamped + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", n / 60, n % 60);
  return buf;
}

std::string mediaLabel(const std::vector<Media>& media, const std::string& kind) {
  if (media.empty()) {
    if (kind == "call") return "[звонок]";
    if (kind == "poll") return "[опрос]";
    if (kind == "points") return "[перевод баллов]";
    if (kind == "sticker") return "[стикер]";
    return {};
  }
  std::string out;
  for (const Media& m : media) {
    if (!out.empty()) out += ' ';
    if (m.Type == "gif") {
      out += "[GIF]";
    } else if (m.Type == "image") {
      out += "[фото]";
    } else if (m.Type == "video") {
      out += "[видео]";
    } else if (m.Type == "voice") {
      out += "[голосовое " + fmtDur(m.Duration) + "]";
    } else if (m.Type == "circle") {
      out += "[кружок " + fmtDur(m.Duration) + "]";
    } else if (m.Type == "sticker") {
      out += "[стикер]";
    } else {
      out += "[" + std::string(style::symbol(style::Symbol::kAttachment)) + " " +
             (m.Name.empty() ? std::string("файл") : safe(m.Name)) + "]";
    }
  }
  return out;
}

std::string Conversation::userName(const std::string& id) const {
  if (id == myID_) return "Вы";
  auto it = users_.find(id);
  if (it != users_.end() && !it->second.Name.empty()) return safe(it->second.Name);
  return "…";
}

std::string dayLabel(std::int64_t ts, std::int64_t now) {
  const std::tm t = localTime(ts);
  const std::tm today = localTime(now);
  if (sameDay(t, today)) return "Сегодня";
  // The day before today: step back from today's noon, so a change of
  // daylight saving time cannot skip or repeat a day.
  std::tm noon = today;
  noon.tm_hour = 12;
  noon.tm_min = noon.tm_sec = 0;
  noon.tm_mday -= 1;
  noon.tm_isdst = -1;
  const std::time_t y = std::mktime(&noon);
  const std::tm yesterday = localTime(y);
  if (sameDay(t, yesterday)) return "Вчера";
  static const char* const months[] = {"января",   "февраля", "марта",  "апреля",
                                       "мая",      "июня",    "июля",   "августа",
                                       "сентября", "октября", "ноября", "декабря"};
  std::string out = std::to_string(t.tm_mday) + " " + months[t.tm_mon];
  if (t.tm_year != today.tm_year) out += " " + std::to_string(t.tm_year + 1900);
  return out;
}

std::string firstWebAddress(std::string_view text) {
  const std::string clean = text::sanitize(text, text::Lines::kKeep);
  const auto found = text::findWebAddresses(clean);
  if (found.empty()) return {};
  return clean.substr(found[0].begin, found[0].end - found[0].begin);
}

std::string withLinks(std::string_view shown, std::string_view full, std::string_view idBase) {
  std::string out;
  std::size_t at = 0;
  int n = 0;
  // What `shown` has of `full`, before a clip's "…".
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(shown.begin(), shown.end(), full.begin(), full.end()).first - shown.begin());
  for (const text::Span& span : text::findWebAddresses(full)) {
    if (span.begin >= common) break;
    // A clipped text shows the start of an address: it still opens all of it.
    const std::size_t end = std::min(span.end, common);
    const std::string_view url = full.substr(span.begin, span.end - span.begin);
    out.append(shown.substr(at, span.begin - at));
    out += style::link(url, linkID(idBase, n++), shown.substr(span.begin, end - span.begin));
    at = end;
  }
  out.append(shown.substr(std::min(at, shown.size())));
  return out;
}

std::string messageBody(const Message& m) {
  if (m.Deleted) return dimStyle().italic().render("сообщение удалено");
  if (m.E2E) {
    return dimStyle().render(std::string(style::symbol(style::Symbol::kEncrypted)) +
                             " зашифрованное сообщение — откройте в приложении");
  }
  std::vector<std::string> parts;
  const std::string label = mediaLabel(m.Media, m.Kind);
  if (!label.empty()) parts.push_back(accentStyle().render(label));
  const std::string body = text::sanitize(text::trimSpace(m.Text), text::Lines::kKeep);
  if (!body.empty()) parts.push_back(withLinks(body, body, m.ID));
  if (!parts.empty()) return parts.size() == 1 ? parts[0] : parts[0] + " " + parts[1];
  return dimStyle().render("[" + safe(m.Kind) + "]");
}

Conversation::Conversation() {
  input_.prompt = "› ";
  input_.placeholder = "Сообщение…";
  input_.charLimit = 4000;
  input_.placeholderStyle = dimStyle();
}

void Conversation::open(const std::string& id, const Chat* fromList) {
  if (id != chatID_) {
    ++visit_;
    msgs_.clear();
    replyTo_.reset();
    sel_ = -1;
    typing_.clear();
    head_ = ChatHead();
    head_.ID = id;
    hasOlder_ = atStart_ = loadingOlder_ = capped_ = pageArrived_ = false;
    firstUnreadID_.clear();
    unreadAtOpen_ = fromList != nullptr ? fromList->Unread : 0;
    if (fromList != nullptr) {
      head_.Title = fromList->Title;
      input_.setValue(fromList->Draft);
    }
  } else {
    // Opened again: the unread line marks what is unread now, if anything.
    firstUnreadID_.clear();
    unreadAtOpen_ = fromList != nullptr ? fromList->Unread : 0;
    pageArrived_ = false;
  }
  chatID_ = id;
}

void Conversation::close(bool hide) {
  if (hide) chatID_.clear();
}

namespace {

template <class Messages>
void sortByTime(Messages& msgs) {
  std::stable_sort(msgs.begin(), msgs.end(),
                   [](const Message& a, const Message& b) { return a.TS < b.TS; });
}

}  // namespace

std::optional<std::size_t> Conversation::find(const Message& m, bool fromEnd) const {
  // Pages meet the loaded history at one of its ends: search from there,
  // and only as far as the time order lets the message lie.
  const std::size_t n = msgs_.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = fromEnd ? n - 1 - k : k;
    if (fromEnd ? msgs_[i].TS < m.TS : msgs_[i].TS > m.TS) break;
    if (msgs_[i].ID == m.ID) return i;
  }
  return std::nullopt;
}

void Conversation::takePage(MessagesResp page, std::int64_t now) {
  const bool atBottom = vp_.atBottom() || msgs_.empty();
  head_ = std::move(page.Chat);
  for (auto& [id, user] : page.Users)
    users_[id] = user;
  sortByTime(page.Messages);
  bool changed = false;
  // Messages changed where they stand (an edit, a reaction): laid out alone
  // unless something else asks for the whole history.
  std::vector<std::size_t> edited;
  std::vector<Message> added;
  added.reserve(page.Messages.size());
  for (Message& m : page.Messages) {
    if (const auto at = find(m, true)) {
      if (msgs_[*at] != m) {
        // Its time and sender place it and group its neighbours.
        const bool inPlace = msgs_[*at].TS == m.TS && msgs_[*at].SenderID == m.SenderID;
        msgs_[*at] = std::move(m);
        if (inPlace) {
          edited.push_back(*at);
        } else {
          changed = true;
        }
      }
    } else {
      added.push_back(std::move(m));
    }
  }
  // A page that shares nothing with a history it does not reach back to
  // would leave a gap: it starts the history afresh.
  const bool gap =
      !msgs_.empty() && !added.empty() && added.size() == page.Messages.size() && page.HasMore;
  // An empty latest page with nothing older: the chat has no messages now.
  const bool emptied = page.Messages.empty() && !page.HasMore;
  if (msgs_.empty() || gap || emptied) {
    msgs_.assign(std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    hasOlder_ = page.HasMore;
    atStart_ = !page.HasMore;
    capped_ = false;
    changed = true;
    added.clear();
  }
  const std::size_t appended = added.size();
  if (!added.empty()) {
    // New messages come after the loaded ones, unless their times say otherwise.
    changed = changed || added.front().TS < msgs_.back().TS;
    msgs_.insert(msgs_.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    if (changed) sortByTime(msgs_);
  }
  if (msgs_.size() > kMaxMessages) {
    const auto drop = static_cast<std::ptrdiff_t>(msgs_.size() - kMaxMessages);
    msgs_.erase(msgs_.begin(), msgs_.begin() + drop);
    sel_ = std::max(sel_ - static_cast<int>(drop), sel_ < 0 ? -1 : 0);
    capped_ = true;
    changed = true;
  }
  if (!pageArrived_) placeUnreadLine();
  if (sel_ >= static_cast<int>(msgs_.size())) sel_ = static_cast<int>(msgs_.size()) - 1;
  if (changed || !pageArrived_) {
    relayout(now, atBottom);
  } else {
    for (const std::size_t i : edited)
      layoutEdited(i, now);
    if (appended > 0) layoutAppended(appended, now);
    if (atBottom && (appended > 0 || !edited.empty())) vp_.gotoBottom();
  }
  if (!pageArrived_) showUnreadLine();
  pageArrived_ = true;
}

bool Conversation::canLoadOlder() const {
  return hasOlder_ && !loadingOlder_ && !capped_ && !msgs_.empty();
}

std::string Conversation::startLoadingOlder() {
  loadingOlder_ = true;
  drawHistoryTop();
  return msgs_.front().ID;
}

void Conversation::olderFailed() {
  loadingOlder_ = false;
  drawHistoryTop();
}

bool Conversation::takeOlder(MessagesResp page, std::int64_t now) {
  loadingOlder_ = false;
  for (auto& [id, user] : page.Users)
    users_[id] = user;
  std::vector<Message> older;
  for (Message& m : page.Messages) {
    if (!find(m, false)) older.push_back(std::move(m));
  }
  // Only what lies before the loaded history counts as older: an answer
  // that does not move back ends paging for this visit.
  if (!msgs_.empty()) {
    std::erase_if(older, [&](const Message& m) { return m.TS > msgs_.front().TS; });
  }
  if (older.empty() || msgs_.empty()) {
    hasOlder_ = false;
    drawHistoryTop();
    return false;
  }
  sortByTime(older);
  const std::size_t room = kMaxMessages - std::min(kMaxMessages, msgs_.size());
  if (older.size() > room || (older.size() == room && page.HasMore)) {
    older.erase(older.begin(), older.end() - static_cast<std::ptrdiff_t>(room));
    capped_ = true;
  }
  hasOlder_ = page.HasMore;
  atStart_ = !page.HasMore;
  const std::size_t count = older.size();
  msgs_.insert(msgs_.begin(), std::make_move_iterator(older.begin()),
               std::make_move_iterator(older.end()));
  if (sel_ >= 0) sel_ += static_cast<int>(count);
  if (count > 0) layoutPrepended(count, now);
  drawHistoryTop();
  return count > 0;
}

void Conversation::resize(Rect history, std::int64_t now) {
  // The view stays where the user put it: at the bottom, or on the message
  // at its top line.
  const bool atBottom = vp_.atBottom();
  int anchor = -1;
  int into = 0;
  if (tops_.size() == msgs_.size() && ends_.size() == msgs_.size()) {
    const auto first = std::ranges::upper_bound(ends_, vp_.yOffset());
    if (first != ends_.end()) {
      anchor = static_cast<int>(first - ends_.begin());
      into = vp_.yOffset() - tops_[static_cast<std::size_t>(anchor)];
    }
  }
  vp_.setSize(history.width, history.height);
  input_.setWidth(history.width - 4);
  relayout(now, atBottom);
  if (atBottom || anchor < 0 || tops_.size() != msgs_.size()) return;
  const auto i = static_cast<std::size_t>(anchor);
  // `into` is below zero on the day line and the lines above a message.
  vp_.setYOffset(tops_[i] + std::min(into, std::max(ends_[i] - tops_[i] - 1, 0)));
  if (selecting_) scrollToSelection();
}

const Message* Conversation::selected() const {
  if (sel_ < 0 || sel_ >= static_cast<int>(msgs_.size())) return nullptr;
  return &msgs_[static_cast<std::size_t>(sel_)];
}

void Conversation::showSelection(bool on) {
  if (on == selecting_) return;
  selecting_ = on;
  if (on) sel_ = selectionOnScreen();
  markSelection(on ? sel_ : -1);
  if (on) scrollToSelection();
}

int Conversation::selectionOnScreen() const {
  const int last = static_cast<int>(msgs_.size()) - 1;
  const int kept = sel_ < 0 || sel_ > last ? last : sel_;
  if (ends_.size() != msgs_.size() || tops_.size() != msgs_.size()) return kept;
  const int top = vp_.yOffset();
  const int bottom = top + vp_.height();
  auto onScreen = [&](int i) {
    return tops_[static_cast<std::size_t>(i)] < bottom && ends_[static_cast<std::size_t>(i)] > top;
  };
  if (sel_ >= 0 && sel_ <= last && onScreen(sel_)) return sel_;
  for (int i = last; i >= 0; --i) {
    if (onScreen(i)) return i;
  }
  return kept;
}

void Conversation::moveSelection(int by) {
  const int last = static_cast<int>(msgs_.size()) - 1;
  if (by > 0 && sel_ < last) sel_ = std::min(sel_ + by, last);
  if (by < 0 && sel_ > 0) sel_ = std::max(sel_ + by, 0);
  markSelection(selecting_ ? sel_ : -1);
  scrollToSelection();
}

namespace {

std::string selectionMark() {
  return accentStyle().render("▌ ");
}
constexpr std::string_view kNoMark = "  ";

}  // namespace

void Conversation::markSelection(int index) {
  if (index == marked_ || ends_.size() != msgs_.size()) return;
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

void Conversation::scrollToSelection() {
  if (sel_ < 0 || sel_ >= static_cast<int>(tops_.size())) return;
  // The first message brings the history's top line into view with it.
  const int top = sel_ == 0 ? 0 : tops_[static_cast<std::size_t>(sel_)];
  if (top < vp_.yOffset()) {
    vp_.setYOffset(top);
  } else if (top > vp_.yOffset() + vp_.height() - 3) {
    vp_.setYOffset(top - vp_.height() + 3);
  }
}

// A message's lines below its sender: the quote it answers, the body
// wrapped to the width, and its reactions.
namespace {

// What a quote of a message without text shows (an encrypted one, a kind
// the pane has no label for): never nothing.
std::string quotedLabel(const std::vector<Media>& media, const std::string& kind) {
  std::string label = mediaLabel(media, kind);
  return label.empty() ? "сообщение" : label;
}

}  // namespace

std::vector<std::string> Conversation::messageLines(const Message& m, int width) const {
  std::vector<std::string> out;
  if (m.Reply) {
    const std::string full = m.Reply->Fragment ? "фрагмент " + fmtDur(m.Reply->Fragment->Start) +
                                                     "–" + fmtDur(m.Reply->Fragment->End)
                             : m.Reply->Text.empty() ? quotedLabel({}, m.Reply->Kind)
                                                     : safe(m.Reply->Text);
    // Below 13 cells there is no room for a quote: the name alone remains.
    const std::string shown = width - 12 > 0 ? text::clip(full, width - 12) : std::string();
    const std::string quoted = m.Reply->Fragment ? shown : withLinks(shown, full, "r" + m.ID);
    out.push_back(dimStyle().render("↪ " + userName(m.Reply->SenderID) + ": " + quoted));
  }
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

namespace {

int localDay(std::int64_t ts) {
  const std::tm t = localTime(ts);
  return t.tm_year * 1000 + t.tm_yday;
}

}  // namespace

const char* Conversation::emptyHint() const {
  if (chatID_.empty()) return "Выбери чат слева и нажми Enter";
  if (!head_.Title.empty() && listLoaded_) return "Сообщений пока нет — напиши первым";
  return "Загрузка…";
}

std::string Conversation::senderLine(const Message& m) const {
  const style::Style nameStyle = m.Mine ? boldStyle() : boldStyle().foreground(accentColor());
  std::string meta = clock(m.TS);
  if (m.Edited) meta += " · изм.";
  if (m.Forwarded) meta += " · переслано";
  return nameStyle.render(userName(m.SenderID)) + " " + dimStyle().render(meta);
}

bool Conversation::laidOutBefore(std::int64_t now) const {
  return layoutDay_ != localDay(now);
}

void Conversation::relayout(std::int64_t now, bool keepBottom) {
  const int W = vp_.width();
  if (W < 10) return;
  layoutDay_ = localDay(now);
  if (msgs_.empty()) {
    vp_.setContent(style::place(W, vp_.height(), dimStyle().render(emptyHint())));
    tops_.clear();
    ends_.clear();
    marked_ = -1;
    return;
  }
  tops_.assign(msgs_.size(), 0);
  ends_.assign(msgs_.size(), 0);
  marked_ = selecting_ && sel_ >= 0 ? sel_ : -1;
  std::deque<std::string> lines;
  layoutRange(0, msgs_.size(), now, lines, 0);
  vp_.setLines(std::move(lines));
  drawHistoryTop();
  if (keepBottom) vp_.gotoBottom();
}

namespace {

std::string centred(std::string_view text, int width) {
  const int pad = std::max(0, (width - text::displayWidth(text)) / 2);
  return std::string(static_cast<std::size_t>(pad), ' ') + dimStyle().render(text);
}

}  // namespace

void Conversation::layoutRange(std::size_t first, std::size_t last, std::int64_t now,
                               std::deque<std::string>& out, int base) {
  const int W = vp_.width();
  const std::string mark = selectionMark();
  std::string prevDay;
  std::string prevSender;
  std::int64_t prevTs = 0;
  if (first > 0) {
    const Message& before = msgs_[first - 1];
    prevDay = dayLabel(before.TS, now);
    prevSender = before.SenderID;
    prevTs = before.TS;
  }
  for (std::size_t i = first; i < last; ++i) {
    const Message& m = msgs_[i];
    const std::string day = dayLabel(m.TS, now);
    if (day != prevDay) {
      out.emplace_back();
      const int dashes = std::max(1, (W - static_cast<int>(text::runeCount(day)) - 2) / 2);
      out.push_back(dimStyle().render(repeat("─", dashes) + " " + day + " " + repeat("─", dashes)));
      prevDay = day;
      prevSender.clear();
    }
    const bool unreadHere = !firstUnreadID_.empty() && m.ID == firstUnreadID_;
    if (unreadHere) out.push_back(centred("Новые сообщения", W));
    tops_[i] = base + static_cast<int>(out.size());
    const std::string prefix = static_cast<int>(i) == marked_ ? mark : std::string(kNoMark);
    // The unread line starts a new run, so its sender is named again.
    if (unreadHere || m.SenderID != prevSender || clampTime(m.TS) - clampTime(prevTs) > 300) {
      out.push_back(prefix + senderLine(m));
    }
    prevSender = m.SenderID;
    prevTs = m.TS;
    for (const std::string& line : messageLines(m, W))
      out.push_back(prefix + line);
    ends_[i] = base + static_cast<int>(out.size());
  }
}

void Conversation::layoutEdited(std::size_t i, std::int64_t now) {
  if (vp_.width() < 10 || tops_.size() != msgs_.size() || ends_.size() != msgs_.size()) {
    return relayout(now);
  }
  const int top = tops_[i];
  const int end = ends_[i];
  std::deque<std::string> lines;
  layoutRange(i, i + 1, now, lines, 0);
  // Its own lines only: a day or unread line above it stays as it is.
  lines.erase(lines.begin(), lines.begin() + tops_[i]);
  const int delta = static_cast<int>(lines.size()) - (end - top);
  const int offset = vp_.yOffset();
  vp_.replaceLines(top, end, std::move(lines));
  tops_[i] = top;
  ends_[i] = end + delta;
  for (std::size_t j = i + 1; j < msgs_.size(); ++j) {
    tops_[j] += delta;
    ends_[j] += delta;
  }
  // What is on screen below a message that grew or shrank above it stays.
  if (top < offset) vp_.setYOffset(offset + delta);
}

void Conversation::layoutAppended(std::size_t count, std::int64_t now) {
  if (vp_.width() < 10 || ends_.size() + count != msgs_.size()) return relayout(now);
  const std::size_t first = msgs_.size() - count;
  tops_.resize(msgs_.size());
  ends_.resize(msgs_.size());
  std::deque<std::string> lines;
  const int base = vp_.lineCount();
  layoutRange(first, msgs_.size(), now, lines, base);
  vp_.replaceLines(base, base, std::move(lines));
}

void Conversation::layoutPrepended(std::size_t count, std::int64_t now) {
  if (vp_.width() < 10 || ends_.empty() || ends_.size() + count != msgs_.size()) {
    return relayout(now);
  }
  if (marked_ >= 0) marked_ += static_cast<int>(count);
  // The formerly first message is laid out again with the new ones: its day
  // line or sender line may go now that something comes before it.
  const std::vector<int> oldTops = std::move(tops_);
  const std::vector<int> oldEnds = std::move(ends_);
  tops_.assign(msgs_.size(), 0);
  ends_.assign(msgs_.size(), 0);
  std::deque<std::string> lines;
  layoutRange(0, count + 1, now, lines, 0);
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

std::string Conversation::historyTop() const {
  if (loadingOlder_) return "Загружаю историю…";
  if (capped_) return "Дальше история не загружается";
  if (atStart_) return "Начало переписки";
  return {};
}

void Conversation::drawHistoryTop() {
  if (msgs_.empty() || vp_.lineCount() == 0 || vp_.width() < 10) return;
  vp_.setLine(0, centred(historyTop(), vp_.width()));
}

void Conversation::placeUnreadLine() {
  if (unreadAtOpen_ <= 0 || msgs_.empty()) return;
  const auto n = static_cast<std::size_t>(unreadAtOpen_);
  firstUnreadID_ = msgs_[n < msgs_.size() ? msgs_.size() - n : 0].ID;
}

void Conversation::showUnreadLine() {
  if (firstUnreadID_.empty()) return;
  const auto at = std::find_if(msgs_.begin(), msgs_.end(),
                               [&](const Message& m) { return m.ID == firstUnreadID_; });
  const auto index = static_cast<std::size_t>(at - msgs_.begin());
  if (index >= tops_.size()) return;
  const int line = tops_[index] - 1;
  if (vp_.lineCount() - line > vp_.height()) vp_.setYOffset(line);
}

std::string Conversation::subtitle() const {
  if (chatID_.empty()) return {};
  if (!typing_.empty()) return accentStyle().render(safe(typing_));
  if (!head_.Peer) {
    if (head_.IsGroup && head_.Members > 0) {
      return dimStyle().render(
          std::to_string(head_.Members) + " " +
          std::string(text::pluralForm(head_.Members, "участник", "участника", "участников")));
    }
    return {};
  }
  if (head_.Peer->Online) return style::Style().foreground(onlineColor()).render("в сети");
  return dimStyle().render(safe(head_.Peer->Presence));
}

std::string Conversation::view(const Layout& layout) const {
  const int width = layout.chat.width;
  const std::string sub = subtitle();
  const std::string title = chatID_.empty() ? std::string() : safe(head_.Title);
  const int subWidth = text::displayWidth(sub);
  const std::string rule = style::Style().foreground(lineColor()).render(repeat("─", width));

  // Each part is drawn only where the layout left it a line.
  std::vector<std::string> lines;
  if (layout.chatHeader.height > 0) {
    lines.push_back(fit(" " + boldStyle().render(fit(title, width - subWidth - 3)) + " " + sub,
                        layout.chatHeader.width));
  }
  if (layout.headerRule.height > 0) lines.push_back(rule);
  if (layout.history.height > 0) lines.push_back(vp_.view());
  if (!chatID_.empty()) {
    if (replyTo_ && layout.replyBar.height > 0) {
      std::string what = replyTo_->Text.empty() ? quotedLabel(replyTo_->Media, replyTo_->Kind)
                                                : safe(replyTo_->Text);
      lines.push_back(
          accentStyle().render(fit(" ↪ Ответ " + userName(replyTo_->SenderID) + ": " + what,
                                   layout.replyBar.width - 14)) +
          dimStyle().render(" Esc — отмена"));
    }
    if (layout.fieldRule.height > 0) lines.push_back(rule);
    if (layout.field.height > 0) {
      if (input_.focused()) {
        lines.push_back(" " + input_.view());
      } else {
        lines.push_back(dimStyle().render(" " + fit("Tab или Enter — написать", width - 2)));
      }
    }
  }
  std::string joined = style::joinLines(lines);
  if (joined != drawn_.lines || width != drawn_.width || layout.chat.height != drawn_.height) {
    std::string text = style::Style()
                           .width(width)
                           .height(layout.chat.height)
                           .maxHeight(layout.chat.height)
                           .render(joined);
    drawn_ = {std::move(joined), width, layout.chat.height, std::move(text)};
  }
  return drawn_.text;
}

}  // namespace nemta::tui
