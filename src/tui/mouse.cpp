// The mouse: the wheel scrolls the pane under the pointer, a press opens
// the chat under it or goes to the message field.
#include "tui/model.hpp"
#include "tui/root.hpp"

namespace nemta::tui {

Cmd root::mouse(model& m, const term::MouseMsg& e) {
  const bool inList = m.screenLayout().onListSide(e.x);
  const bool up = e.button == term::MouseButton::kWheelUp;
  if (up || e.button == term::MouseButton::kWheelDown) {
    if (inList) {
      m.list.scroll(up ? -1 : 1);
      return {};
    }
    return apply(m, m.conv.scrollOrLoad(up ? -3 : 3));
  }
  if (e.button != term::MouseButton::kLeft || e.action != term::MouseAction::kPress) return {};
  // With no chat open there is no field to type into.
  if (!inList) return apply(m, {ToField{}});
  return apply(m, m.list.press(e.y));
}

}  // namespace nemta::tui
