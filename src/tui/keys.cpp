// The keys around the panes: where a key goes, the screen's own keys and
// the overlays' tables, the key help's sections and the bottom line.
#include <algorithm>
#include <span>
#include <string_view>

#include "style/symbols.hpp"
#include "text/case.hpp"
#include "text/plural.hpp"
#include "text/utf8.hpp"
#include "tui/bindings.hpp"
#include "tui/help.hpp"
#include "tui/model.hpp"
#include "tui/root.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

// Taken before the panes' tables, but not under an overlay.
constexpr Binding kEverywhere[] = {
    {"f1", Act::kShowHelp, {}, "эта справка"},
    {"ctrl+c", Act::kQuit, {}, "выход"},
    {"ctrl+l", Act::kRedraw, {}, "нарисовать экран заново"},
    {"ctrl+z", Act::kSuspend, {}, "приостановить (вернуться: fg)"},
};
// Ctrl+C and Ctrl+Z work under the overlays too (the help tells of them
// with the keys that work everywhere).
constexpr Binding kUnderOverlays[] = {
    {"ctrl+c", Act::kQuit},
    {"ctrl+z", Act::kSuspend},
};
constexpr Binding kHelpKeys[] = {
    {"up k", Act::kHelpUp, {}, "строка справки выше"},
    {"down j", Act::kHelpDown, {}, "строка справки ниже"},
    {"pgup", Act::kHelpPageUp, {}, "страница справки выше"},
    {"pgdown", Act::kHelpPageDown, {}, "страница справки ниже"},
    {"", Act::kCloseHelp, {}, "закрыть справку (где она вся видна — любая клавиша)"},
};
constexpr Binding kSignOutKeys[] = {
    {"y Y д Д enter", Act::kConfirmSignOut, "y — да", "да, выйти"},
    {"", Act::kCancelSignOut, "любая другая клавиша — отмена", "отмена"},
};

// The key help pages only where it does not fit; else every key closes it.
Cmd scrollHelp(model& m, int lines) {
  const std::size_t all = helpLines(m.session.keys).size();
  if (!helpPages(m.frame.h, all)) {
    m.showOverlay(Overlay::kNone);
    return {};
  }
  m.frame.helpTop = std::clamp(m.frame.helpTop + lines, 0, helpLastTop(m.frame.h, all));
  return {};
}

Cmd refresh(model& m) {
  if (m.session.online) return Cmd::batch({root::reloadSoon(m), m.setStatus("Обновляю…")});
  // The socket may be waiting half a minute before its next try.
  return Cmd::batch({Cmd::perform(ReconnectLive{}), root::reloadSoon(m),
                     m.setStatus("Обновляю… · подключаюсь заново")});
}

Cmd nextUnread(model& m) {
  // The keys stay where they were (the list, or the messages), so the next
  // u goes on; Enter or Tab then go to the field as from any opened chat.
  const std::optional<std::string> id = m.list.selectNextUnread(m.conv.chatID());
  if (!id) return m.setStatus("Нет непрочитанных");
  return m.openChat(*id, m.mode().focus);
}

// The half-written messages a sign-out deletes: the kept drafts and what
// the open chat's field holds, once each.
std::int64_t draftsLost(const Drafts& kept, std::string_view open, std::string_view field) {
  std::int64_t n = 0;
  for (const auto& [cid, d] : kept)
    n += cid != open && !d.Text.empty() ? 1 : 0;
  return n + (!open.empty() && !text::trimSpace(field).empty() ? 1 : 0);
}

}  // namespace

Cmd root::act(model& m, Act a) {
  switch (a) {
    case Act::kToField:
      return apply(m, {ToField{}});
    case Act::kNextUnread:
      return nextUnread(m);
    case Act::kStartFindAll:
      // Only what this computer keeps can be searched: the service cannot.
      if (!m.session.stored) return m.setStatus("Поиск по всем чатам выключен: нет сохранённого");
      m.list.openFind();
      dropStatus(m);
      return {};
    case Act::kToggleNotify:
      return toggleNotify(m);
    case Act::kCycleLevel:
      return cycleLevel(m);
    case Act::kCycleQuiet:
      return cycleQuiet(m);
    case Act::kRefresh:
      return refresh(m);
    case Act::kAskSignOut:
      m.showOverlay(Overlay::kSignOut);
      return {};
    case Act::kShowHelp:
      m.showOverlay(Overlay::kHelp);
      m.frame.helpTop = 0;
      return {};
    case Act::kQuit:
      return Cmd::quit();
    case Act::kSuspend:
      return suspend(m);
    case Act::kHelpUp:
      return scrollHelp(m, -1);
    case Act::kHelpDown:
      return scrollHelp(m, 1);
    case Act::kHelpPageUp:
      return scrollHelp(m, -helpPage(m.frame.h));
    case Act::kHelpPageDown:
      return scrollHelp(m, helpPage(m.frame.h));
    case Act::kCloseHelp:
      m.showOverlay(Overlay::kNone);
      return {};
    case Act::kConfirmSignOut:
      m.showOverlay(Overlay::kNone);
      m.status.text = StatusLine::kSigningOut;  // no timer of its own
      return Cmd::perform(Logout{});
    case Act::kCancelSignOut:
      m.showOverlay(Overlay::kNone);
      return m.setStatus("Выход отменён");
    default:
      return {};  // Ctrl+L: the loop draws the screen anew itself
  }
}

Cmd root::key(model& m, const term::KeyMsg& msg) {
  const term::Key& k = msg.key;
  const KeyFacts& facts = m.session.keys;
  // An overlay takes every key; the screen's own keys come before the
  // panes'.
  if (m.frame.overlay != Overlay::kNone) {
    const std::span<const Binding> table = m.frame.overlay == Overlay::kHelp
                                               ? std::span<const Binding>(kHelpKeys)
                                               : std::span<const Binding>(kSignOutKeys);
    const Binding* b = find(kUnderOverlays, k, facts);
    if (b == nullptr) b = find(table, k, facts);
    return b != nullptr ? act(m, b->act) : Cmd();
  }
  if (const Binding* b = find(kEverywhere, k, facts)) return act(m, b->act);
  // The search line and the find line keep the keys while typed into.
  if (m.list.typing() || m.frame.listHasKeys) {
    const Binding* b = m.list.binding(k, facts);
    return apply(m, b == nullptr ? m.list.type(msg) : m.list.act(b->act));
  }
  const Binding* b = m.conv.binding(k, facts);
  return apply(m, b != nullptr ? m.conv.act(b->act) : m.conv.type(msg));
}

std::vector<HelpSection> helpSections() {
  using L = ChatListPane;
  using C = ConversationPane;
  return {
      {"Список чатов", L::kKeys},
      {"Поиск чата и во всех чатах (↑ ↓ выбирают)", L::kSearchKeys},
      {"Поле ввода", C::kFieldKeys},
      {"Правка текста в поле", {}, widget::TextInput::editingKeys(), C::kFieldKeys},
      {"После Ctrl+X в поле", C::kAfterCtrlXKeys},
      {"Сообщения (Tab из поля)", C::kSelectionKeys},
      {"Поиск в переписке", C::kFindKeys},
      {"Вопрос о выходе", kSignOutKeys},
      {"Везде", kEverywhere},
      {"Эта справка", kHelpKeys},
  };
}

std::vector<term::Key> boundKeys() {
  std::vector<term::Key> out;
  const auto add = [&](const term::KeySet& keys) {
    out.insert(out.end(), keys.begin(), keys.end());
  };
  for (const HelpSection& section : helpSections()) {
    for (const Binding& b : section.bindings)
      add(b.keys);
    for (const widget::TextInput::EditingKey& e : section.editing)
      add(e.keys);
  }
  return out;
}

std::string root::bottomView(const model& m) {
  const int w = m.frame.w;
  if (m.frame.overlay == Overlay::kSignOut) {
    std::string question = " Выйти из аккаунта Nemta на этом компьютере? ";
    if (const std::int64_t n = draftsLost(m.drafts(), m.conv.chatID(), m.conv.draft().Text);
        n > 0) {
      question += std::string(text::pluralForm(n, "Удалится", "Удалятся", "Удалятся")) + " и " +
                  std::to_string(n) + " " +
                  std::string(text::pluralForm(n, "черновик", "черновика", "черновиков")) + ". ";
    }
    return hintLine(kSignOutKeys, w, question);
  }
  if (!m.status.text.empty()) return " " + safe(m.status.text);
  if (m.list.typing() || m.frame.listHasKeys) return m.list.hints(w);
  return m.conv.hints(w);
}

}  // namespace nemta::tui
