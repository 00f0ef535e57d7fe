// Where keys go: the pane with them, the search line and the overlays.
#pragma once

namespace nemta::tui {

// The pane with the keys: the chat list, the message field, or message
// selection.
enum class Focus { kList, kField, kMessages };
// Drawn over everything and answered by the next key.
enum class Overlay { kNone, kHelp, kSignOut };

// Where keys go, summed up in one value from the panes' own states: the
// pane with the keys; the search line, the find line across all chats or
// the conversation's find line that takes them before it; and an overlay
// that takes them before all.
struct Mode {
  Focus focus = Focus::kList;
  bool searching = false;
  Overlay overlay = Overlay::kNone;
  bool finding = false;
  // Ctrl+X was pressed in the field: the next key ends a key of two.
  bool afterCtrlX = false;
  // The find line across all chats is typed into.
  bool findingAll = false;

  bool operator==(const Mode&) const = default;
};

}  // namespace nemta::tui
