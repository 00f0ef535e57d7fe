// The screen frame: header, one or two panes, the bottom line, or the help.
#include <vector>

#include "style/layout.hpp"
#include "style/symbols.hpp"
#include "style/text.hpp"
#include "text/width.hpp"
#include "tui/canvas.hpp"
#include "tui/clock.hpp"
#include "tui/help.hpp"
#include "tui/model.hpp"
#include "tui/root.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

namespace {

// Who is signed in stands at the left; the socket, the copy mark and the bell stand at the right.
std::string headerView(const model& m) {
  using style::Color;
  using style::Style;
  const std::string left = "Nemta  @" + safe(m.session.me.User.Username);
  const std::string socket = m.session.online
                                 ? Style().foreground(Color("#bbf7d0")).render("● онлайн")
                                 : Style().foreground(Color("#fde68a")).render("○ без сокета");
  // Until the first live list, what is shown is this computer's copy.
  const std::string copy =
      m.session.copyShown ? Style().foreground(Color("#fde68a")).render(" · копия") : "";
  std::string bell(
      style::symbol(m.session.notify ? style::Symbol::kNotifyOn : style::Symbol::kNotifyOff));
  // In a quiet period the bell shows as off with its local end time, for example "до 09:05".
  if (m.session.notify && root::quiet(m)) {
    const std::tm t = localTime(m.session.quietUntil);
    bell = std::string(style::symbol(style::Symbol::kNotifyOff)) + " до " + twoDigits(t.tm_hour) +
           ":" + twoDigits(t.tm_min);
  }
  const std::string right = socket + copy + "  " + bell + " ";
  const int w = m.frame.w;
  // Two cells are held back from the width: at 80, with sides of 12 and 14, the gap is 52. The
  // minimum of 1 keeps the sides apart in a narrow frame and the count from going negative before
  // the cast.
  const int gap = std::max(1, w - text::displayWidth(left) - text::displayWidth(right) - 2);
  return headerStyle().width(w).render(left + std::string(static_cast<std::size_t>(gap), ' ') +
                                       right);
}

}  // namespace

std::string model::View() const {
  // Cleared ahead of the early returns, so an empty frame or the help also counts as drawn; the
  // field is mutable because View() is const.
  frame.dirty = false;
  const int w = frame.w;
  const int h = frame.h;
  if (w == 0) return {};
  // The help takes the whole frame, so no pane is laid out beneath it.
  if (frame.overlay == Overlay::kHelp) return helpView(w, h, frame.helpTop, session.keys);
  const Layout l = screenLayout();
  Canvas canvas(w, h);
  canvas.put(l.header, headerView(*this));
  if (l.listShown) list.draw(canvas, frame.listHasKeys, session.now(), traffic.drafts);
  if (l.twoPane) {
    std::vector<std::string> bars(static_cast<std::size_t>(l.divider.height), "│");
    canvas.put(l.divider, style::Style().foreground(lineColor()).render(style::joinLines(bars)));
  }
  if (l.chatShown) conv.draw(canvas, l);
  // Fitted before it is dimmed: a long status ends in "…" instead of running past the edge.
  canvas.put(l.bottom, dimStyle().render(fit(root::bottomView(*this), w)));
  return canvas.render();
}

}  // namespace nemta::tui
