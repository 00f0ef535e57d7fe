// The chat list pane: search line, two lines per chat, and relTime.
#include <vector>

#include "style/text.hpp"
#include "text/width.hpp"
#include "tui/clock.hpp"
#include "tui/model.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
std::string model::relTime(std::int64_t ts) const {
  if (ts == 0) return {};
  const std::int64_t nowTs = now();
  const std::tm t = localTime(ts);
  const std::tm n = localTime(nowTs);
  if (sameDay(t, n)) {
    return twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
  }
  if (clampTime(nowTs) - clampTime(ts) >= 6 * 24 * 3600)
    return twoDigits(t.tm_mday) + "." + twoDigits(t.tm_mon + 1);
  static const char* const weekdays[] = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};
  return weekdays[t.tm_wday];
}

int model::listRowAt(int y) const {
  // The same geometry as renderList: the pane starts below the header, the
  // search line (when shown) comes first, then two lines per chat.
  const int top = 1 + (searchShown() ? 1 : 0);
  const int rows = listRows();
  if (y < top) return -1;
  const int slot = (y - top) / 2;
  const int row = listTop + slot;
  if (slot >= rows || row >= static_cast<int>(view.size())) return -1;
  return row;
}

int model::listRows() const {
  return (h - 2 - (searchShown() ? 1 : 0)) / 2;
}

void model::settleListTop() {
  const int rows = listRows();
  if (sel < listTop) listTop = sel;
  if (sel >= listTop + rows) listTop = sel - rows + 1;
  if (listTop < 0) listTop = 0;
}

std::string model::renderList(int width, int height) const {
  std::vector<std::string> lines;
  int room = height;
  if (searchShown()) {
    lines.push_back(filter.view());
    room = height - 1;
  }
  const auto finish = [&] {
    return style::Style().width(width).height(height).maxHeight(height).render(
        style::joinLines(lines));
  };
  if (!loaded) {
    lines.push_back(dimStyle().render(" Загружаю чаты…"));
    return style::Style().width(width).height(height).render(style::joinLines(lines));
  }
  if (view.empty()) lines.push_back(dimStyle().render(" Ничего не найдено"));

  const int rows = room / 2;

  for (int i = listTop; i < static_cast<int>(view.size()) && i < listTop + rows; ++i) {
    const Chat& c = chats[static_cast<std::size_t>(view[static_cast<std::size_t>(i)])];
    const bool selected = i == sel;
    const std::string bar = selected && focus == Focus::kList && !filtering
                                ? accentStyle().render("▌ ")
                                : std::string("  ");
    std::string mark = "  ";
    if (c.Peer && c.Peer->Online) {
      mark = style::Style().foreground(onlineColor()).render("● ");
    } else if (c.Pinned) {
      mark = dimStyle().render("📌");
    }
    const std::string time = relTime(c.LastTS);
    const int timeWidth = text::displayWidth(time);
    const std::string title =
        boldStyle().render(fit(safe(c.Title) + (c.Muted ? " 🔕" : ""), width - timeWidth - 5));
    const std::string first = bar + mark + title + " " + dimStyle().render(time);

    std::string badge;
    if (c.Unread > 0) {
      const std::string count = c.Unread > 99 ? "99+" : std::to_string(c.Unread);
      badge = (c.Muted ? mutedBadgeStyle() : badgeStyle()).render(count);
    }
    std::string preview;
    if (!c.Draft.empty()) {
      preview = "Черновик: " + safe(c.Draft);
    } else {
      preview = safe(c.Preview);
      if (c.LastMine && !preview.empty()) preview = "Вы: " + preview;
    }
    const std::string second =
        bar + "  " + dimStyle().render(fit(preview, width - text::displayWidth(badge) - 5)) + " " +
        badge;

    style::Style row = style::Style().width(width).maxWidth(width);
    if (selected) row = row.background(selectionBg());
    lines.push_back(row.render(first + "\n" + second));
  }
  return finish();
}

}  // namespace nemta::tui
