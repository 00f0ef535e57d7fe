// The screen frame: header, one or two panes, the bottom line, or the help.
#include <vector>

#include "style/layout.hpp"
#include "style/symbols.hpp"
#include "style/text.hpp"
#include "text/width.hpp"
#include "tui/model.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

std::string model::View() const {
  viewDirty_ = false;
  if (w == 0) return {};
  if (mode_.overlay == Overlay::kHelp) return helpView();
  const Layout l = screenLayout();
  return headerView() + "\n" + bodyView(l) + "\n" + dimStyle().render(fit(bottomView(), w));
}

std::string model::headerView() const {
  using style::Color;
  using style::Style;
  const std::string left = "Nemta  @" + safe(me.User.Username);
  const std::string socket = online ? Style().foreground(Color("#bbf7d0")).render("● онлайн")
                                    : Style().foreground(Color("#fde68a")).render("○ без сокета");
  const std::string right =
      socket + "  " +
      std::string(style::symbol(notify ? style::Symbol::kNotifyOn : style::Symbol::kNotifyOff)) +
      " ";
  const int gap = std::max(1, w - text::displayWidth(left) - text::displayWidth(right) - 2);
  return headerStyle().width(w).render(left + std::string(static_cast<std::size_t>(gap), ' ') +
                                       right);
}

std::string model::bodyView(const Layout& l) const {
  const bool listFocused = mode_.focus == Focus::kList;
  if (!l.twoPane) return l.chatShown ? conv.view(l) : list.view(listFocused, now(), drafts_);
  std::vector<std::string> bars(static_cast<std::size_t>(l.divider.height), "│");
  const std::string divider = style::Style().foreground(lineColor()).render(style::joinLines(bars));
  return style::joinHorizontal({list.view(listFocused, now(), drafts_), divider, conv.view(l)});
}

std::string model::helpView() const {
  std::vector<std::string> lines;
  lines.push_back(boldStyle().foreground(accentColor()).render("Клавиши Nemta"));
  lines.emplace_back();
  for (const HelpRow& r : helpRows())
    lines.push_back(keyStyle().render(fit(std::string(r.keys), 20)) + std::string(r.what));
  lines.emplace_back();
  lines.push_back(dimStyle().render("Любая клавиша — закрыть"));
  const std::string box =
      style::Style().roundedBorder(accentColor()).padding(1, 3).render(style::joinLines(lines));
  return style::place(w, h, box);
}

}  // namespace nemta::tui
