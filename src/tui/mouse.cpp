// The mouse: the wheel scrolls the pane under the pointer, a press opens
// the chat under it or goes to the message field.
#include "tui/events.hpp"
#include "tui/model.hpp"

namespace nemta::tui {

Cmd model::mouse(const term::MouseMsg& m) {
  const bool inList = screenLayout().onListSide(m.x);
  if (m.button == term::MouseButton::kWheelUp) {
    if (inList) {
      list.moveBy(-1);
      return {};
    }
    if (conv.viewport().yOffset() == 0) return Events::loadOlderIfAtTop(*this, -3);
    conv.scrollBy(-3);
    return {};
  }
  if (m.button == term::MouseButton::kWheelDown) {
    if (inList) {
      list.moveBy(1);
      return {};
    }
    conv.scrollBy(3);
    return {};
  }
  if (m.button != term::MouseButton::kLeft || m.action != term::MouseAction::kPress) return {};
  if (!inList) {
    // With no chat open there is no field to type into.
    if (conv.chatID().empty()) return {};
    focusOn(Focus::kField);
    return {};
  }
  // The chat drawn under the pointer, wherever the search line and the
  // pane's end put it; a press on the search line opens nothing.
  const int row = list.rowAt(m.y);
  if (row < 0) return {};
  list.select(row);
  const std::optional<Chat> c = list.selected();
  return c ? openChat(c->ID) : Cmd();
}

}  // namespace nemta::tui
