// Keys and mouse. Each mode has a table from key names to named actions;
// where keys are commands, not text, a key of the Russian layout stands for
// the Latin key on the same place, so commands work with either layout on.
#include <span>
#include <string_view>

#include "term/events.hpp"
#include "text/base64.hpp"
#include "text/case.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"
#include "tui/model.hpp"

namespace nemta::tui {
namespace {

using Action = Cmd (model::*)();

struct Binding {
  std::string_view key;
  Action action;
};

// ЙЦУКЕН to QWERTY for the keys that are commands.
constexpr std::pair<std::string_view, std::string_view> kRussianLayout[] = {
    {"й", "q"}, {"о", "j"}, {"л", "k"}, {"п", "g"}, {"П", "G"}, {"д", "l"}, {"к", "r"},
    {"т", "n"}, {"Д", "L"}, {"н", "y"}, {"ш", "i"}, {"щ", "o"}, {".", "/"}, {",", "?"},
};

std::string_view latinKey(std::string_view k) {
  for (const auto& [russian, latin] : kRussianLayout) {
    if (k == russian) return latin;
  }
  return k;
}

Action find(std::span<const Binding> table, std::string_view k) {
  for (const auto& b : table) {
    if (b.key == k) return b.action;
  }
  return nullptr;
}

// Longer texts are not copied: terminals cap what OSC 52 may carry.
constexpr std::size_t kMaxCopy = 64 * 1024;

}  // namespace

// The tables, one per mode; they are members' addresses, so they live here.
struct model::Keys {
  static constexpr Binding kList[] = {
      {"j", &model::selectNext},       {"down", &model::selectNext},
      {"k", &model::selectPrevious},   {"up", &model::selectPrevious},
      {"g", &model::selectFirst},      {"home", &model::selectFirst},
      {"G", &model::selectLast},       {"end", &model::selectLast},
      {"pgup", &model::selectPageUp},  {"pgdown", &model::selectPageDown},
      {"enter", &model::openSelected}, {"l", &model::openSelected},
      {"right", &model::openSelected}, {"tab", &model::focusField},
      {"/", &model::startSearch},      {"?", &model::showHelp},
      {"n", &model::toggleNotify},     {"r", &model::refresh},
      {"L", &model::askSignOut},       {"q", &model::quit},
  };
  static constexpr Binding kSearch[] = {
      {"esc", &model::cancelSearch},
      {"enter", &model::openFromSearch},
      {"down", &model::selectNext},
      {"up", &model::selectPrevious},
  };
  static constexpr Binding kField[] = {
      {"esc", &model::leaveField},           {"tab", &model::selectMessages},
      {"shift+tab", &model::selectMessages}, {"pgup", &model::scrollUp},
      {"ctrl+u", &model::scrollUp},          {"pgdown", &model::scrollDown},
      {"ctrl+d", &model::scrollDown},        {"enter", &model::send},
  };
  static constexpr Binding kSelection[] = {
      {"j", &model::nextMessage},
      {"down", &model::nextMessage},
      {"k", &model::previousMessage},
      {"up", &model::previousMessage},
      {"r", &model::replyToSelected},
      {"y", &model::showSelectedText},
      {"o", &model::openLinkOfSelected},
      {"i", &model::backToField},
      {"esc", &model::backToField},
      {"tab", &model::backToField},
      {"shift+tab", &model::backToField},
      {"enter", &model::backToField},
      {"q", &model::quit},
  };
};

Cmd model::key(const term::KeyMsg& msg) {
  const std::string& k = msg.name;
  if (k == "ctrl+c") return Cmd::quit();
  if (help) {
    help = false;  // any key closes it
    return {};
  }
  if (askLogout) return answerSignOut(k);
  if (list.searching()) {
    if (Action a = find(Keys::kSearch, k)) return (this->*a)();
    list.typeInSearch(msg);
    return {};
  }
  if (focus == Focus::kField) {
    if (Action a = find(Keys::kField, k)) return (this->*a)();
    conv.field().update(msg);
    return {};
  }
  const std::span<const Binding> table =
      focus == Focus::kMessages ? std::span<const Binding>(Keys::kSelection) : Keys::kList;
  Action a = find(table, k);
  if (a == nullptr) a = find(table, latinKey(k));
  return a != nullptr ? (this->*a)() : Cmd();
}

Cmd model::answerSignOut(std::string_view k) {
  askLogout = false;
  if (k == "y" || k == "Y" || k == "д" || k == "Д" || k == "enter") {
    status = "Выхожу из аккаунта…";  // no timer of its own
    return logoutCmd();
  }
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

Cmd model::focusField() {
  if (!conv.chatID().empty()) {
    focus = Focus::kField;
    conv.field().focus();
  }
  return {};
}

Cmd model::startSearch() {
  list.startSearch();
  return {};
}

Cmd model::showHelp() {
  help = true;
  return {};
}

Cmd model::toggleNotify() {
  notify = !notify;
  if (saveNote) saveNote(notify);
  return setStatus(notify ? "🔔 Уведомления включены" : "🔕 Уведомления выключены");
}

Cmd model::refresh() {
  std::vector<Cmd> cmds{loadChats(), setStatus("Обновляю…")};
  if (!conv.chatID().empty()) cmds.push_back(loadMsgs(conv.chatID()));
  return Cmd::batch(std::move(cmds));
}

Cmd model::askSignOut() {
  askLogout = true;
  return {};
}

Cmd model::quit() {
  return Cmd::quit();
}

// The search line.

Cmd model::cancelSearch() {
  list.cancelSearch();
  return {};
}

Cmd model::openFromSearch() {
  list.endSearch();
  return openSelected();
}

// The message field.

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
  focus = Focus::kMessages;
  conv.startSelection(conversationContext());
  return {};
}

Cmd model::scrollUp() {
  conv.scrollBy(-conv.viewport().height() / 2);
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
  const std::string replyID = conv.replyTo() ? conv.replyTo()->ID : std::string();
  conv.field().setValue("");
  conv.cancelReply();
  layout();
  return sendCmd(conv.chatID(), text, replyID);
}

// Message selection.

Cmd model::nextMessage() {
  conv.moveSelection(1, conversationContext());
  return {};
}

Cmd model::previousMessage() {
  conv.moveSelection(-1, conversationContext());
  return {};
}

Cmd model::replyToSelected() {
  const Message* m = conv.selected();
  if (m == nullptr || m->Deleted) return {};
  conv.replyTo(*m);
  focus = Focus::kField;
  conv.field().focus();
  layout();
  return {};
}

Cmd model::showSelectedText() {
  const Message* m = conv.selected();
  if (m == nullptr) return {};
  Cmd status = setStatus("Текст: " + text::clip(m->Text, 60));
  // And onto the clipboard through the terminal (OSC 52), which reaches
  // the local one over SSH; controls never go along.
  const std::string copy = text::sanitize(m->Text, text::Lines::kKeep);
  if (copy.empty() || copy.size() > kMaxCopy) return status;
  return Cmd::batch(
      {std::move(status), Cmd::emit("\x1b]52;c;" + text::base64(copy) + "\x07", "copy")});
}

Cmd model::openLinkOfSelected() {
  const Message* m = conv.selected();
  const std::string url = m != nullptr ? firstWebAddress(m->Text) : std::string();
  if (url.empty()) return setStatus("В сообщении нет ссылки");
  return Cmd::batch({Cmd::work(
                         [open = desktop.openLink, url]() -> std::optional<Msg> {
                           open(url);
                           return std::nullopt;
                         },
                         "open:" + url),
                     setStatus("Открываю ссылку")});
}

Cmd model::backToField() {
  focus = Focus::kField;
  conv.field().focus();
  renderMsgs(false);
  return {};
}

// The mouse.

Cmd model::mouse(const term::MouseMsg& m) {
  const bool inList = twoPane() ? m.x < listWidth() : conv.chatID().empty();
  if (m.button == term::MouseButton::kWheelUp) {
    if (inList) return selectPrevious();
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
    focus = Focus::kField;
    conv.field().focus();
    return {};
  }
  // The chat drawn under the pointer, wherever the search line and the
  // pane's end put it; a press on the search line opens nothing.
  const int row = listRowAt(m.y);
  if (row < 0) return {};
  list.select(row);
  return openSelected();
}

}  // namespace nemta::tui
