// The chat list pane.
#include "tui/chatlist.hpp"

#include <algorithm>

#include "style/color.hpp"
#include "style/symbols.hpp"
#include "style/text.hpp"
#include "text/case.hpp"
#include "text/width.hpp"
#include "tui/clock.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

std::string relTime(std::int64_t ts, std::int64_t now) {
  if (ts == 0) return {};
  const std::tm t = localTime(ts);
  const std::tm n = localTime(now);
  if (sameDay(t, n)) {
    return twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
  }
  if (clampTime(now) - clampTime(ts) >= 6 * 24 * 3600)
    return twoDigits(t.tm_mday) + "." + twoDigits(t.tm_mon + 1);
  static const char* const weekdays[] = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};
  return weekdays[t.tm_wday];
}

ChatListPane::ChatListPane() {
  filter_.prompt = "/ ";
  filter_.placeholder = "поиск чата";
  filter_.placeholderStyle = dimStyle();
}

std::vector<std::int64_t> ChatListPane::replace(PackedChats chats) {
  const std::optional<Chat> before = selected();
  const std::string keep = before ? before->ID : std::string();

  // The old list by id; of an id given twice the later row counts.
  std::vector<std::uint32_t> byId(chats_.size());
  for (std::size_t i = 0; i < byId.size(); ++i)
    byId[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(byId.begin(), byId.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return chats_.id(a) < chats_.id(b); });
  std::vector<bool> stays(chats_.size());
  std::vector<std::int64_t> counts(chats.size(), 0);
  for (std::size_t i = 0; i < chats.size(); ++i) {
    const std::string_view id = chats.id(i);
    const auto after =
        std::upper_bound(byId.begin(), byId.end(), id,
                         [&](std::string_view k, std::uint32_t row) { return k < chats_.id(row); });
    if (after != byId.begin() && chats_.id(*(after - 1)) == id) {
      counts[i] = chats_.unread(*(after - 1));
      stays[*(after - 1)] = true;
    } else if (const auto d = departedAt(id); d != departed_.end() && d->first == id) {
      counts[i] = d->second;
      departed_.erase(d);
    }
  }
  for (std::size_t row = 0; row < stays.size(); ++row) {
    if (stays[row]) continue;
    const std::string_view id = chats_.id(row);
    const auto d = departedAt(id);
    if (d != departed_.end() && d->first == id) {
      d->second = chats_.unread(row);
    } else {
      departed_.emplace(d, std::string(id), chats_.unread(row));
    }
  }

  chats_ = std::move(chats);
  loaded_ = true;
  applyFilter();
  selectID(keep);
  return counts;
}

void ChatListPane::selectID(std::string_view id) {
  for (std::size_t i = 0; i < shown_.size() && !id.empty(); ++i) {
    if (chats_.id(static_cast<std::size_t>(shown_[i])) == id) {
      sel_ = static_cast<int>(i);
      break;
    }
  }
  keepSelectionInView();
}

std::vector<std::pair<std::string, std::int64_t>>::iterator ChatListPane::departedAt(
    std::string_view id) {
  return std::lower_bound(departed_.begin(), departed_.end(), id,
                          [](const auto& entry, std::string_view k) { return entry.first < k; });
}

std::optional<std::size_t> ChatListPane::indexOf(std::string_view id) const {
  for (std::size_t i = 0; i < chats_.size(); ++i) {
    if (chats_.id(i) == id) return i;
  }
  return std::nullopt;
}

std::optional<Chat> ChatListPane::byID(std::string_view id) const {
  if (const auto i = indexOf(id)) return chats_.at(*i);
  return std::nullopt;
}

bool ChatListPane::markRead(std::string_view id) {
  const auto i = indexOf(id);
  if (!i || chats_.unread(*i) <= 0) return false;
  chats_.setUnread(*i, 0);
  ++changes_;
  return true;
}

std::optional<Chat> ChatListPane::selected() const {
  if (sel_ < 0 || sel_ >= static_cast<int>(shown_.size())) return std::nullopt;
  return chats_.at(static_cast<std::size_t>(shown_[static_cast<std::size_t>(sel_)]));
}

void ChatListPane::select(int row) {
  sel_ = std::clamp(row, 0, std::max(static_cast<int>(shown_.size()) - 1, 0));
  keepSelectionInView();
}

void ChatListPane::moveBy(int rows) {
  select(sel_ + rows);
}

void ChatListPane::setSearching(bool on) {
  if (on == searching()) return;
  on ? filter_.focus() : filter_.blur();
  keepSelectionInView();
}

void ChatListPane::clearSearch() {
  // The chat picked in the results stays picked in the whole list.
  const std::optional<Chat> picked = selected();
  filter_.setValue("");
  applyFilter();
  if (picked) selectID(picked->ID);
}

void ChatListPane::applyFilter() {
  const std::string value = filter_.value();
  std::string_view typed = text::trimSpace(value);
  // "@oleg", as handles are written, finds what "oleg" finds.
  if (typed.starts_with('@')) typed.remove_prefix(1);
  const std::string q = text::toLower(typed);
  shown_.clear();
  std::string lowered;  // one buffer for the whole list, which may be long
  const auto has = [&](std::string_view field) {
    text::toLowerInto(field, lowered);
    return lowered.find(q) != std::string::npos;
  };
  for (std::size_t i = 0; i < chats_.size(); ++i) {
    if (q.empty() || has(chats_.title(i)) || (chats_.hasPeer(i) && has(chats_.peerUsername(i)))) {
      shown_.push_back(static_cast<int>(i));
    }
  }
  sel_ = std::clamp(sel_, 0, std::max(static_cast<int>(shown_.size()) - 1, 0));
  keepSelectionInView();
}

void ChatListPane::place(Rect pane) {
  pane_ = pane;
  filter_.setWidth(pane.width - 4);
  keepSelectionInView();
}

void ChatListPane::keepSelectionInView() {
  ++changes_;
  const int rows = regions().slots();
  if (sel_ < top_) top_ = sel_;
  if (sel_ >= top_ + rows) top_ = sel_ - rows + 1;
  // After a resize the rows below the last chat are filled from above.
  top_ = std::min(top_, static_cast<int>(shown_.size()) - rows);
  if (top_ < 0) top_ = 0;
}

int ChatListPane::rowAt(int y) const {
  const int slot = regions().slotAt(y);
  const int row = top_ + slot;
  if (slot < 0 || row >= static_cast<int>(shown_.size())) return -1;
  return row;
}

void ChatListPane::draw(Canvas& canvas, bool focused, std::int64_t now,
                        const DraftBook& drafts) const {
  std::string times;
  const int rows = regions().slots();
  for (int i = top_; i < static_cast<int>(shown_.size()) && i < top_ + rows; ++i) {
    times +=
        relTime(chats_.lastTS(static_cast<std::size_t>(shown_[static_cast<std::size_t>(i)])), now);
    times += '\n';
  }
  if (drawn_.changes != changes_ || drawn_.focused != focused ||
      drawn_.drafts != drafts.version() || drawn_.times != times) {
    drawn_ = {changes_, focused, drafts.version(), std::move(times),
              drawRows(focused, now, drafts)};
  }
  if (searchShown()) canvas.put(regions().search, filter_.view());
  canvas.put(regions().rows, drawn_.text);
}

std::string ChatListPane::drawRows(bool focused, std::int64_t now, const DraftBook& drafts) const {
  const int width = pane_.width;
  const int rows = regions().slots();
  if (!loaded_) return dimStyle().render(" Загружаю чаты…");
  std::vector<std::string> lines;
  if (shown_.empty()) lines.push_back(dimStyle().render(" Ничего не найдено"));

  for (int i = top_; i < static_cast<int>(shown_.size()) && i < top_ + rows; ++i) {
    const Chat c = chats_.at(static_cast<std::size_t>(shown_[static_cast<std::size_t>(i)]));
    const bool isSelected = i == sel_;
    const std::string bar =
        isSelected && focused && !searching() ? accentStyle().render("▌ ") : std::string("  ");
    std::string mark = "  ";
    if (c.Peer && c.Peer->Online) {
      mark = style::Style().foreground(onlineColor()).render("● ");
    } else if (c.Pinned) {
      mark = dimStyle().render(fit(std::string(style::symbol(style::Symbol::kPinned)), 2));
    }
    const std::string time = relTime(c.LastTS, now);
    const int timeWidth = text::displayWidth(time);
    const std::string title = boldStyle().render(
        fit(safe(c.Title) +
                (c.Muted ? " " + std::string(style::symbol(style::Symbol::kNotifyOff)) : ""),
            width - timeWidth - 5));
    const std::string first = bar + mark + title + " " + dimStyle().render(time);

    std::string badge;
    if (c.Unread > 0) {
      const std::string count = c.Unread > 99 ? "99+" : std::to_string(c.Unread);
      badge = (c.Muted ? mutedBadgeStyle() : badgeStyle()).render(count);
    }
    std::string preview;
    const std::string_view draft = drafts.shown(c.ID, c.Draft);
    if (!draft.empty()) {
      preview = "Черновик: " + safe(draft);
    } else {
      preview = safe(c.Preview);
      if (c.LastMine && !preview.empty()) preview = "Вы: " + preview;
    }
    const std::string second =
        bar + "  " + dimStyle().render(fit(preview, width - text::displayWidth(badge) - 5)) + " " +
        badge;

    style::Style row = style::Style().width(width).maxWidth(width);
    if (isSelected) row = style::reverseSelection() ? row.reverse() : row.background(selectionBg());
    lines.push_back(row.render(first + "\n" + second));
  }
  return style::joinLines(lines);
}

}  // namespace nemta::tui
