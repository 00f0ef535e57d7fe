// The screen frame: header, one or two panes, the bottom line, or the help.
#include <vector>

#include "style/layout.hpp"
#include "style/text.hpp"
#include "text/width.hpp"
#include "tui/model.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

std::string model::View() const {
  if (w == 0) return {};
  if (help) return helpView();

  using style::Color;
  using style::Style;
  const std::string left = "Nemta  @" + safe(me.User.Username);
  const std::string socket = online ? Style().foreground(Color("#bbf7d0")).render("● онлайн")
                                    : Style().foreground(Color("#fde68a")).render("○ без сокета");
  const std::string right = socket + "  " + (notify ? "🔔" : "🔕") + " ";
  const int gap = std::max(1, w - text::displayWidth(left) - text::displayWidth(right) - 2);
  const std::string header =
      headerStyle().width(w).render(left + std::string(static_cast<std::size_t>(gap), ' ') + right);

  const int bodyHeight = h - 2;
  std::string body;
  if (twoPane()) {
    const int listCells = listWidth();
    std::vector<std::string> bars(static_cast<std::size_t>(std::max(bodyHeight, 0)), "│");
    const std::string divider = Style().foreground(lineColor()).render(style::joinLines(bars));
    const std::string listPane = list.view(focus == Focus::kList, now());
    const std::string chatPane = conv.view(w - listCells - 1, bodyHeight, conversationContext());
    body = style::joinHorizontal({listPane, divider, chatPane});
  } else if (!conv.chatID().empty()) {
    body = conv.view(w, bodyHeight, conversationContext());
  } else {
    body = list.view(focus == Focus::kList, now());
  }

  std::string bottom;
  if (askLogout) {
    bottom = " Выйти из аккаунта Nemta на этом компьютере?  y — да · любая другая клавиша — отмена";
  } else if (!status.empty()) {
    bottom = " " + safe(status);
  } else if (list.searching()) {
    bottom = " Enter — открыть · Esc — сбросить поиск";
  } else if (focus == Focus::kField) {
    bottom =
        " Enter — отправить · Tab — к сообщениям · Esc — к чатам · PgUp/PgDn — листать · Ctrl+C — "
        "выход";
  } else if (focus == Focus::kMessages) {
    bottom = " ↑↓ — сообщение · r — ответить · Esc — к полю ввода";
  } else {
    bottom =
        " ↑↓ — чаты · Enter — открыть · / — поиск · n — уведомления · L — выйти · ? — клавиши · q "
        "— "
        "выход";
  }
  return header + "\n" + body + "\n" + dimStyle().render(fit(bottom, w));
}

std::string model::helpView() const {
  struct Row {
    const char* keys;
    const char* what;
  };
  static const Row rows[] = {
      {"↑ ↓ / j k", "выбрать чат"},
      {"Enter / →", "открыть чат"},
      {"/", "поиск чата"},
      {"Tab", "между полем ввода и сообщениями"},
      {"↑ ↓ в сообщениях", "выбрать сообщение"},
      {"r в сообщениях", "ответить на сообщение"},
      {"Enter", "отправить"},
      {"PgUp / PgDn", "листать ленту (и колесо мыши)"},
      {"Esc", "назад к списку чатов"},
      {"r в списке", "обновить"},
      {"n", "уведомления вкл/выкл"},
      {"L", "выйти из аккаунта на этом компьютере"},
      {"q / Ctrl+C", "выход"},
  };
  std::vector<std::string> lines;
  lines.push_back(boldStyle().foreground(accentColor()).render("Клавиши Nemta"));
  lines.emplace_back();
  for (const auto& r : rows)
    lines.push_back(keyStyle().render(fit(r.keys, 20)) + r.what);
  lines.emplace_back();
  lines.push_back(dimStyle().render("Любая клавиша — закрыть"));
  const std::string box =
      style::Style().roundedBorder(accentColor()).padding(1, 3).render(style::joinLines(lines));
  return style::place(w, h, box);
}

}  // namespace nemta::tui
