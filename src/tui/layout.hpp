// Where every region of the screen lies, worked out in one place from the
// terminal's size and what the state shows. Drawing, scrolling and the
// mouse all read the same rectangles, so a new row is added here once.
#pragma once

namespace nemta::tui {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// What of the state moves a region.
struct Shape {
  bool chatOpen = false;    // a chat is open
  bool searchLine = false;  // the chat list's search line is shown
  bool replying = false;    // the reply bar is shown
  int fieldRows = 1;        // the message field's rows

  bool operator==(const Shape&) const = default;
};

// Every chat of the list takes two lines.
inline constexpr int kListRowHeight = 2;

// The chat list pane's own regions.
struct ListRegions {
  Rect search;  // no height while the search line is hidden
  Rect rows;
  // The chats that fit into `rows`.
  int slots() const { return rows.height / kListRowHeight; }
  // The slot (0 the first drawn chat) on screen line y; -1 outside the rows.
  int slotAt(int y) const;
};

ListRegions listRegions(Rect pane, bool searchLine);

struct Layout {
  bool twoPane = false;
  // Which panes are drawn; in one pane the list is sized, and its keys
  // act, while the conversation covers it.
  bool listShown = false;
  bool chatShown = false;

  Rect header;
  Rect body;
  Rect list;
  ListRegions listParts;
  Rect divider;  // no width in one pane
  Rect chat;
  // The conversation pane from the top. In a low pane the history gives up
  // its lines first, down to none, then the rules, the reply bar and the
  // header; the field's line goes last. A region that lost its line has no
  // height.
  Rect chatHeader;
  Rect headerRule;
  Rect history;
  Rect replyBar;  // no height when there is no reply
  Rect fieldRule;
  Rect field;
  Rect bottom;

  // The list side: the list pane's columns in two panes, the whole screen
  // in one while the list is drawn. Only x decides, every line counts.
  bool onListSide(int x) const;
};

Layout screenLayout(int width, int height, const Shape& shape);

}  // namespace nemta::tui
