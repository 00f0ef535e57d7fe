/*
 * Turns a terminal size and a Shape into rectangles by arithmetic alone, keeping nothing between
 * calls. The outer bands and panes come first, then the chat pane's height is shared out by
 * priority and stacked downwards. Mouse lines go back through the same list rows to a slot.
 */
#include "tui/layout.hpp"

#include <algorithm>

namespace nemta::tui {
namespace {

// Two panes from this width on; the list takes a third, up to 38 cells.
constexpr int kTwoPaneWidth = 80;
constexpr int kMaxListWidth = 38;

}  // namespace

int ListRegions::slotAt(int y) const {
  // Tested before dividing: -1 / 2 is 0, so the line just above the rows would pass for slot 0.
  if (y < rows.y || y >= rows.y + rows.height) return -1;
  const int slot = (y - rows.y) / kListRowHeight;
  // Five rows hold two slots; the odd fifth line divides to 2 and gives -1.
  return slot < slots() ? slot : -1;
}

ListRegions listRegions(Rect pane, bool searchLine) {
  ListRegions parts;
  const int search = searchLine ? 1 : 0;
  parts.search = {pane.x, pane.y, pane.width, search};
  parts.rows = {pane.x, pane.y + search, pane.width, std::max(pane.height - search, 0)};
  return parts;
}

bool Layout::onListSide(int x) const {
  return twoPane ? x < list.x + list.width : listShown;
}

Layout screenLayout(int width, int height, const Shape& shape) {
  Layout l;
  l.twoPane = width >= kTwoPaneWidth;
  l.listShown = l.twoPane || !shape.chatOpen;
  l.chatShown = l.twoPane || shape.chatOpen;
  l.header = {0, 0, width, 1};
  l.body = {0, 1, width, std::max(height - 2, 0)};
  // One line is the header's alone.
  l.bottom = {0, height - 1, width, height >= 2 ? 1 : 0};

  const int listWidth = l.twoPane ? std::min(width / 3, kMaxListWidth) : width;
  l.list = {0, l.body.y, listWidth, l.body.height};
  l.listParts = listRegions(l.list, shape.searchLine);
  l.divider = l.twoPane ? Rect{listWidth, l.body.y, 1, l.body.height} : Rect{};
  // At width 80 the list gets 26 columns, the divider 1 and the chat 53.
  l.chat = l.twoPane ? Rect{listWidth + 1, l.body.y, width - listWidth - 1, l.body.height}
                     : Rect{0, l.body.y, width, l.body.height};

  // The lines a low pane keeps, most wanted first; the history takes what
  // is left.
  int room = l.chat.height;
  auto take = [&](int want) {
    const int got = std::min(want, room);
    room -= got;
    return got;
  };
  // Call order is the priority: height 4 with two field rows and a reply leaves nothing for rules
  // or history.
  const int field = take(std::max(shape.fieldRows, 1));
  const int header = take(1);
  const int reply = take(shape.replying ? 1 : 0);
  const int fieldRule = take(1);
  const int headerRule = take(1);
  int y = l.chat.y;
  auto next = [&](int height) {
    const Rect r{l.chat.x, y, l.chat.width, height};
    y += height;
    return r;
  };
  l.chatHeader = next(header);
  l.headerRule = next(headerRule);
  // Read after the last take, so the six heights add up to the pane's.
  l.history = next(room);
  l.replyBar = next(reply);
  l.fieldRule = next(fieldRule);
  l.field = next(field);
  return l;
}

}  // namespace nemta::tui
