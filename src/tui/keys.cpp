// Keys and mouse. Each mode has a table of bindings: its keys, what they
// do and, where the screen names them, their part of the bottom line and
// their row in the key help, both made from these tables. Where keys are
// commands, not text, a key of the Russian layout stands for the Latin key
// on the same place, so commands work with either layout on.
#include <algorithm>
#include <span>
#include <string_view>

#include "style/symbols.hpp"
#include "term/events.hpp"
#include "text/base64.hpp"
#include "text/case.hpp"
#include "text/plural.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"
#include "tui/model.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

using Action = Cmd (model::*)();

struct Binding {
  std::string_view keys;  // key names between spaces; "" for any other key
  Action action = nullptr;
  std::string_view hint = {};  // "key — what" on the bottom line
  HelpRow help = {};
};

// A mode's bindings and where the keys none of them takes go.
struct KeyMap {
  std::span<const Binding> bindings;
  Cmd (model::*typing)(const term::KeyMsg&) = nullptr;  // a text field
  bool russianLayout = false;
};

// ЙЦУКЕН to QWERTY for the keys that are commands.
constexpr std::pair<std::string_view, std::string_view> kRussianLayout[] = {
    {"й", "q"}, {"о", "j"}, {"л", "k"}, {"п", "g"}, {"П", "G"}, {"д", "l"}, {"к", "r"}, {"т", "n"},
    {"Д", "L"}, {"н", "y"}, {"ш", "i"}, {"щ", "o"}, {".", "/"}, {",", "?"}, {"г", "u"},
};

std::string_view latinKey(std::string_view k) {
  for (const auto& [russian, latin] : kRussianLayout) {
    if (k == russian) return latin;
  }
  return k;
}

bool names(std::string_view keys, std::string_view k) {
  while (!keys.empty()) {
    const std::size_t end = std::min(keys.find(' '), keys.size());
    if (keys.substr(0, end) == k) return true;
    keys.remove_prefix(std::min(end + 1, keys.size()));
  }
  return false;
}

const Binding* find(std::span<const Binding> table, std::string_view k) {
  for (const Binding& b : table) {
    if (names(b.keys, k)) return &b;
  }
  for (const Binding& b : table) {
    if (b.keys.empty()) return &b;
  }
  return nullptr;
}

std::string hintLine(std::span<const Binding> table) {
  std::string out;
  for (const Binding& b : table) {
    if (b.hint.empty()) continue;
    out += out.empty() ? " " : " · ";
    out += b.hint;
  }
  return out;
}

// Longer texts are not copied: terminals cap what OSC 52 may carry.
constexpr std::size_t kMaxCopy = 64 * 1024;

}  // namespace

// The tables, one per mode; they are members' addresses, so they live here.
struct model::Keys {
  static constexpr Binding kList[] = {
      {"j down", &model::selectNext, "↑↓ — чаты", {1, "↑ ↓ / j k", "выбрать чат"}},
      {"k up", &model::selectPrevious},
      {"g home", &model::selectFirst},
      {"G end", &model::selectLast},
      {"pgup", &model::selectPageUp},
      {"pgdown", &model::selectPageDown},
      {"enter l right", &model::openSelected, "Enter — открыть", {2, "Enter / →", "открыть чат"}},
      {"tab", &model::focusField},
      {"/", &model::startSearch, "/ — поиск", {3, "/", "поиск чата"}},
      {"esc", &model::clearKeptSearch},  // its hint shows while a search is kept
      {"n", &model::toggleNotify, "n — уведомления", {11, "n", "уведомления вкл/выкл"}},
      {"r", &model::refresh, {}, {10, "r в списке", "обновить"}},
      {"L", &model::askSignOut, "L — выйти", {12, "L", "выйти из аккаунта на этом компьютере"}},
      {"?", &model::showHelp, "? — клавиши"},
      {"q", &model::quit, "q — выход", {13, "q / Ctrl+C", "выход"}},
      {"u",
       &model::openNextUnread,
       {},
       {14, "u / o / ↑ вверху", "непрочитанный чат · ссылка · история"}},
#ifndef _WIN32
      // A terminal's loop takes Ctrl+Z in every mode before the tables
      // see it; the row is for the help. Windows has no suspend.
      {"ctrl+z", &model::suspend, {}, {15, "Ctrl+Z", "приостановить (вернуться: fg)"}},
#endif
  };
  // "up" and "down" are not here: they go to the pane with the keys.
  static constexpr Binding kSearch[] = {
      {"enter", &model::openFromSearch, "Enter — открыть"},
      {"esc", &model::cancelSearch, "Esc — сбросить поиск"},
  };
  static constexpr Binding kField[] = {
      {"enter", &model::send, "Enter — отправить", {7, "Enter", "отправить"}},
      {"tab shift+tab",
       &model::selectMessages,
       "Tab — к сообщениям",
       {4, "Tab", "между полем ввода и сообщениями"}},
      {"esc", &model::leaveField, "Esc — к чатам", {9, "Esc", "назад к списку чатов"}},
      {"pgup ctrl+u",
       &model::scrollUp,
       "PgUp/PgDn — листать",
       {8, "PgUp / PgDn", "листать ленту (и колесо мыши)"}},
      {"pgdown ctrl+d", &model::scrollDown},
      {"ctrl+c", &model::quit, "Ctrl+C — выход"},
  };
  static constexpr Binding kSelection[] = {
      {"j down",
       &model::nextMessage,
       "↑↓ — сообщение",
       {5, "↑ ↓ в сообщениях", "выбрать сообщение"}},
      {"k up", &model::previousMessage},
      {"r",
       &model::replyToSelected,
       "r — ответить",
       {6, "r в сообщениях", "ответить на сообщение"}},
      {"y", &model::showSelectedText},
      {"o", &model::openLinkOfSelected},
      {"u", &model::openNextUnread},
      {"i esc tab shift+tab enter", &model::backToField, "Esc — к полю ввода"},
      {"q", &model::quit},
      {"?", &model::showHelp},
  };
  static constexpr Binding kSignOut[] = {
      {"y Y д Д enter", &model::confirmSignOut, "y — да"},
      {"", &model::cancelSignOut, "любая другая клавиша — отмена"},
  };
  static constexpr Binding kHelp[] = {
      {"", &model::closeHelp},
  };

  static KeyMap forFocus(Focus focus) {
    switch (focus) {
      case Focus::kField:
        return {kField, &model::typeInField};
      case Focus::kMessages:
        return {kSelection, nullptr, true};
      case Focus::kList:
        break;
    }
    return {kList, nullptr, true};
  }

  // What takes key `k` in `mode`: an overlay, then the search line, then
  // the pane with the keys.
  static KeyMap forKey(const Mode& mode, std::string_view k) {
    if (mode.overlay == Overlay::kHelp) return {kHelp};
    if (mode.overlay == Overlay::kSignOut) return {kSignOut};
    if (mode.searching && k != "up" && k != "down") return {kSearch, &model::typeInSearch};
    return forFocus(mode.focus);
  }
};

std::vector<HelpRow> helpRows() {
  std::vector<HelpRow> rows;
  for (std::span<const Binding> table :
       {std::span<const Binding>(model::Keys::kList), std::span<const Binding>(model::Keys::kField),
        std::span<const Binding>(model::Keys::kSelection)}) {
    for (const Binding& b : table) {
      if (b.help.place > 0) rows.push_back(b.help);
    }
  }
  std::ranges::sort(rows, {}, &HelpRow::place);
  return rows;
}

std::string model::bottomView() const {
  if (mode_.overlay == Overlay::kSignOut) {
    return " Выйти из аккаунта Nemta на этом компьютере? " + hintLine(Keys::kSignOut);
  }
  if (!status.empty()) return " " + safe(status);
  if (mode_.searching) return hintLine(Keys::kSearch);
  if (mode_.focus == Focus::kList && list.searchShown()) {
    return " Esc — сбросить поиск ·" + hintLine(Keys::kList);
  }
  return hintLine(Keys::forFocus(mode_.focus).bindings);
}

Cmd model::key(const term::KeyMsg& msg) {
  const std::string& k = msg.name;
  if (k == "ctrl+c") return Cmd::quit();
  const KeyMap map = Keys::forKey(mode_, k);
  const Binding* b = find(map.bindings, k);
  if (b == nullptr && map.russianLayout) b = find(map.bindings, latinKey(k));
  if (b != nullptr) return (this->*b->action)();
  return map.typing != nullptr ? (this->*map.typing)(msg) : Cmd();
}

// The overlays.

Cmd model::closeHelp() {
  showOverlay(Overlay::kNone);
  return {};
}

Cmd model::confirmSignOut() {
  showOverlay(Overlay::kNone);
  status = "Выхожу из аккаунта…";  // no timer of its own
  return logoutCmd();
}

Cmd model::cancelSignOut() {
  showOverlay(Overlay::kNone);
  return setStatus("Выход отменён");
}

// The chat list.

Cmd model::selectNext() {
  list.moveBy(1);
  return {};
}

Cmd model::selectPrevious() {
  list.moveBy(-1);
  return {};
}

Cmd model::selectFirst() {
  list.select(0);
  return {};
}

Cmd model::selectLast() {
  list.select(static_cast<int>(list.shown().size()) - 1);
  return {};
}

Cmd model::selectPageUp() {
  list.moveBy(-8);
  return {};
}

Cmd model::selectPageDown() {
  list.moveBy(8);
  return {};
}

Cmd model::openSelected() {
  if (const std::optional<Chat> c = list.selected()) return openChat(c->ID);
  return {};
}

Cmd model::openNextUnread() {
  const std::vector<int>& shown = list.shown();
  const PackedChats& chats = list.chats();
  const int n = static_cast<int>(shown.size());
  // After the selected chat, wrapping around: one not muted, else a muted
  // one, and the open chat only when nothing else has anything new.
  int found[3] = {-1, -1, -1};
  for (int k = 1; k <= n; ++k) {
    const int row = (std::max(list.selection(), -1) + k) % n;
    const auto i = static_cast<std::size_t>(shown[static_cast<std::size_t>(row)]);
    if (chats.unread(i) <= 0) continue;
    const int rank = chats.id(i) == conv.chatID() ? 2 : chats.muted(i) ? 1 : 0;
    if (found[rank] < 0) found[rank] = row;
  }
  // The keys stay where they were (the list, or the messages), so the next
  // u goes on; Enter or Tab then go to the field as from any opened chat.
  for (const int row : found) {
    if (row < 0) continue;
    list.select(row);
    const std::optional<Chat> c = list.selected();
    return c ? openChat(c->ID, mode_.focus) : Cmd();
  }
  return setStatus("Нет непрочитанных");
}

Cmd model::focusField() {
  if (!conv.chatID().empty()) {
    focusOn(Focus::kField);
  }
  return {};
}

Cmd model::startSearch() {
  setSearching(true);
  return {};
}

Cmd model::showHelp() {
  showOverlay(Overlay::kHelp);
  return {};
}

Cmd model::toggleNotify() {
  notify = !notify;
  if (saveNote) saveNote(notify);
  using style::Symbol;
  return setStatus(std::string(style::symbol(notify ? Symbol::kNotifyOn : Symbol::kNotifyOff)) +
                   (notify ? " Уведомления включены" : " Уведомления выключены"));
}

Cmd model::refresh() {
  return Cmd::batch({reloadSoon(), setStatus("Обновляю…")});
}

Cmd model::askSignOut() {
  showOverlay(Overlay::kSignOut);
  return {};
}

Cmd model::quit() {
  return Cmd::quit();
}

// The search line.

Cmd model::cancelSearch() {
  setSearching(false);
  list.clearSearch();
  return {};
}

Cmd model::clearKeptSearch() {
  list.clearSearch();
  return {};
}

Cmd model::openFromSearch() {
  setSearching(false);
  return openSelected();
}

Cmd model::typeInSearch(const term::KeyMsg& msg) {
  list.typeInSearch(msg);
  return {};
}

// The message field.

Cmd model::typeInField(const term::KeyMsg& msg) {
  conv.field().update(msg);
  // Said aloud, so nothing is sent shortened without the user knowing.
  if (const int n = conv.field().leftOut(); n > 0) {
    return setStatus("Не " + std::string(text::pluralForm(n, "вошёл", "вошло", "вошло")) + " " +
                     std::to_string(n) + " " +
                     std::string(text::pluralForm(n, "знак", "знака", "знаков")) +
                     ": в сообщении не больше " + std::to_string(conv.field().charLimit));
  }
  return {};
}

Cmd model::leaveField() {
  if (conv.replyTo()) {
    conv.cancelReply();
    layout();
  } else {
    closeChat();
  }
  return {};
}

Cmd model::selectMessages() {
  if (conv.messages().empty()) return {};
  focusOn(Focus::kMessages);
  return {};
}

Cmd model::scrollUp() {
  const int lines = -conv.viewport().height() / 2;
  if (conv.viewport().yOffset() == 0) return loadOlderIfAtTop(lines);
  conv.scrollBy(lines);
  return {};
}

Cmd model::scrollDown() {
  conv.scrollBy(conv.viewport().height() / 2);
  return {};
}

Cmd model::send() {
  const std::string text(text::trimSpace(conv.field().value()));
  if (text.empty() || conv.chatID().empty()) return {};
  const ChatHead& head = conv.head();
  if (!head.CanSend && !head.ID.empty() && !conv.messages().empty()) {
    return setStatus("В этот чат писать нельзя");
  }
  const std::optional<Message> reply = conv.replyTo();
  const std::string replyID = reply ? reply->ID : std::string();
  conv.field().setValue("");
  conv.cancelReply();
  layout();
  // Sent, it is no longer a draft; a failure brings it back.
  keepDraft();
  return sendCmd(conv.chatID(), text, replyID, reply);
}

// Message selection.

Cmd model::nextMessage() {
  conv.moveSelection(1);
  return {};
}

Cmd model::previousMessage() {
  if (conv.selection() == 0) return loadOlderIfAtTop(-1);
  conv.moveSelection(-1);
  return {};
}

Cmd model::replyToSelected() {
  const Message* m = conv.selected();
  if (m == nullptr || m->Deleted) return {};
  conv.replyTo(*m);
  focusOn(Focus::kField);
  layout();
  return {};
}

Cmd model::showSelectedText() {
  const Message* m = conv.selected();
  if (m == nullptr) return {};
  Cmd status = setStatus("Текст: " + text::clip(m->Text, 60));
  // And onto the clipboard: the system's where there is one, and the
  // terminal's (OSC 52), which reaches the local one over SSH; controls
  // never go along.
  const std::string copy = text::sanitize(m->Text, text::Lines::kKeep);
  if (copy.empty() || copy.size() > kMaxCopy) return status;
  Cmd system;
  if (desktop.copyText) {
    system = Cmd::work(
        [put = desktop.copyText, copy]() -> std::optional<Msg> {
          auto done = put(copy);
          if (done) return std::nullopt;
          return Msg(copyFailedMsg{done.error()});
        },
        "clipboard");
  }
  return Cmd::batch({std::move(status), std::move(system),
                     Cmd::emit("\x1b]52;c;" + text::base64(copy) + "\x07", "copy")});
}

Cmd model::openLinkOfSelected() {
  const Message* m = conv.selected();
  const std::string url = m != nullptr ? firstWebAddress(m->Text) : std::string();
  if (url.empty()) return setStatus("В сообщении нет ссылки");
  return Cmd::batch({Cmd::work(
                         [open = desktop.openLink, url]() -> std::optional<Msg> {
                           if (open && open(url)) return std::nullopt;
                           return Msg(linkFailedMsg{url});
                         },
                         "open:" + url),
                     setStatus("Открываю ссылку")});
}

Cmd model::backToField() {
  focusOn(Focus::kField);
  return {};
}

// The mouse.

Cmd model::mouse(const term::MouseMsg& m) {
  const bool inList = screenLayout().onListSide(m.x);
  if (m.button == term::MouseButton::kWheelUp) {
    if (inList) return selectPrevious();
    if (conv.viewport().yOffset() == 0) return loadOlderIfAtTop(-3);
    conv.scrollBy(-3);
    return {};
  }
  if (m.button == term::MouseButton::kWheelDown) {
    if (inList) return selectNext();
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
  return openSelected();
}

}  // namespace nemta::tui
