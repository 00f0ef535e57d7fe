// Keys: what each key does, beside the tables, one per mode, that say
// which key does it; the bottom line is made from these tables, and the key
// help from one table of its own that names the bindings it tells of.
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
#include "tui/bindings.hpp"
#include "tui/editor.hpp"
#include "tui/events.hpp"
#include "tui/find.hpp"
#include "tui/help.hpp"
#include "tui/message_actions.hpp"
#include "tui/model.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

// The chats PgUp and PgDn move the selection by.
constexpr int kListPage = 8;

}  // namespace

struct model::Keys {
  // The overlays.

  static Cmd closeHelp(model& self) {
    self.showOverlay(Overlay::kNone);
    return {};
  }

  // The key help pages only where it does not fit; else every key closes it.
  static Cmd scrollHelp(model& self, int lines) {
    const std::size_t all = helpLines(self.keys).size();
    if (!helpPages(self.h, all)) return closeHelp(self);
    self.helpTop_ = std::clamp(self.helpTop_ + lines, 0, helpLastTop(self.h, all));
    return {};
  }
  static Cmd helpUp(model& self) { return scrollHelp(self, -1); }
  static Cmd helpDown(model& self) { return scrollHelp(self, 1); }
  static Cmd helpPageUp(model& self) { return scrollHelp(self, -helpPage(self.h)); }
  static Cmd helpPageDown(model& self) { return scrollHelp(self, helpPage(self.h)); }

  static Cmd confirmSignOut(model& self) {
    self.showOverlay(Overlay::kNone);
    self.status = model::kSigningOut;  // no timer of its own
    return Cmd::perform(Logout{});
  }

  static Cmd cancelSignOut(model& self) {
    self.showOverlay(Overlay::kNone);
    return self.setStatus("Выход отменён");
  }

  // The chat list.

  static Cmd selectNext(model& self) {
    self.list.moveBy(1);
    return {};
  }

  static Cmd selectPrevious(model& self) {
    self.list.moveBy(-1);
    return {};
  }

  static Cmd selectFirst(model& self) {
    self.list.select(0);
    return {};
  }

  static Cmd selectLast(model& self) {
    self.list.select(static_cast<int>(self.list.shown().size()) - 1);
    return {};
  }

  static Cmd selectPageUp(model& self) {
    self.list.moveBy(-kListPage);
    return {};
  }

  static Cmd selectPageDown(model& self) {
    self.list.moveBy(kListPage);
    return {};
  }

  static Cmd openSelected(model& self) {
    if (const std::optional<Chat> c = self.list.selected()) return self.openChat(c->ID);
    return {};
  }

  static Cmd openNextUnread(model& self) {
    const std::vector<int>& shown = self.list.shown();
    const PackedChats& chats = self.list.chats();
    const int n = static_cast<int>(shown.size());
    // After the selected chat, wrapping around: one not muted, else a muted
    // one, and the open chat only when nothing else has anything new.
    int found[3] = {-1, -1, -1};
    for (int k = 1; k <= n; ++k) {
      const int row = (std::max(self.list.selection(), -1) + k) % n;
      const auto i = static_cast<std::size_t>(shown[static_cast<std::size_t>(row)]);
      if (chats.unread(i) <= 0) continue;
      const int rank = chats.id(i) == self.conv.chatID() ? 2 : chats.muted(i) ? 1 : 0;
      if (found[rank] < 0) found[rank] = row;
    }
    // The keys stay where they were (the self.list, or the messages), so the next
    // u goes on; Enter or Tab then go to the field as from any opened chat.
    for (const int row : found) {
      if (row < 0) continue;
      self.list.select(row);
      const std::optional<Chat> c = self.list.selected();
      return c ? self.openChat(c->ID, self.mode_.focus) : Cmd();
    }
    return self.setStatus("Нет непрочитанных");
  }

  static Cmd focusField(model& self) {
    if (!self.conv.chatID().empty()) {
      self.focusOn(Focus::kField);
    }
    return {};
  }

  static Cmd startSearch(model& self) {
    self.setSearching(true);
    // The search's keys show at once, not after an older status's time.
    self.dropStatus();
    return {};
  }

  static Cmd showHelp(model& self) {
    self.showOverlay(Overlay::kHelp);
    self.helpTop_ = 0;
    return {};
  }

  static Cmd toggleNotify(model& self) {
    self.notify = !self.notify;
    using style::Symbol;
    return Cmd::batch(
        {Cmd::perform(SaveNote{self.notify}),
         self.setStatus(
             std::string(style::symbol(self.notify ? Symbol::kNotifyOn : Symbol::kNotifyOff)) +
             (self.notify ? " Уведомления включены" : " Уведомления выключены"))});
  }

  static Cmd refresh(model& self) {
    if (self.online) return Cmd::batch({self.reloadSoon(), self.setStatus("Обновляю…")});
    // The socket may be waiting half a minute before its next try.
    return Cmd::batch({Cmd::perform(ReconnectLive{}), self.reloadSoon(),
                       self.setStatus("Обновляю… · подключаюсь заново")});
  }

  static Cmd askSignOut(model& self) {
    self.showOverlay(Overlay::kSignOut);
    return {};
  }

  static Cmd quit(model&) { return Cmd::quit(); }

  static Cmd suspend(model& self) { return self.suspend(); }

  // The search line.

  static Cmd cancelSearch(model& self) {
    self.setSearching(false);
    self.list.clearSearch();
    return {};
  }

  static Cmd clearKeptSearch(model& self) {
    self.list.clearSearch();
    return {};
  }

  static Cmd openFromSearch(model& self) {
    self.setSearching(false);
    return openSelected(self);
  }

  static Cmd typeInSearch(model& self, const term::KeyMsg& msg) {
    self.list.typeInSearch(msg);
    return {};
  }

  // The message field.

  static Cmd typeInField(model& self, const term::KeyMsg& msg) {
    // The field grows and shrinks with its lines; the history gives up or
    // takes back the rows once the key is done.
    self.conv.field().update(msg);
    return sayLeftOut(self);
  }

  static Cmd typeNewLine(model& self) { return typeInField(self, {"ctrl+j", false}); }

  // Ctrl+X waits for the key after it, as readline's does.
  static Cmd startCtrlX(model& self) {
    self.mode_.afterCtrlX = true;
    return {};
  }

  static Cmd leaveField(model& self) {
    if (self.conv.replyTo()) {
      self.conv.cancelReply();
    } else {
      self.closeChat();
    }
    return {};
  }

  static Cmd selectMessages(model& self) {
    if (self.conv.messages().empty()) return {};
    self.focusOn(Focus::kMessages);
    return {};
  }

  static Cmd scrollUp(model& self) {
    const int lines = -self.conv.viewport().height() / 2;
    if (self.conv.viewport().yOffset() == 0) return model::Events::loadOlderIfAtTop(self, lines);
    self.conv.scrollBy(lines);
    return {};
  }

  static Cmd scrollDown(model& self) {
    self.conv.scrollBy(self.conv.viewport().height() / 2);
    return {};
  }

  // However far back the view went.
  static Cmd toNewest(model& self) {
    self.conv.scrollToNewest();
    return {};
  }

  static Cmd send(model& self) {
    const std::string text(text::trimSpace(self.conv.field().value()));
    if (text.empty() || self.conv.chatID().empty()) return {};
    if (self.conv.refusesWriting()) return self.setStatus("В этот чат писать нельзя");
    Draft draft{text, self.conv.replyTo()};
    self.conv.field().setValue("");
    self.conv.cancelReply();
    // On its way, it is no longer a draft; a failure brings it back.
    self.keepDraft();
    return model::Events::queueSend(self, std::move(draft));
  }

  // Message selection.

  static Cmd nextMessage(model& self) {
    self.conv.moveSelection(1);
    return {};
  }

  static Cmd previousMessage(model& self) {
    if (self.conv.selection() == 0) return model::Events::loadOlderIfAtTop(self, -1);
    self.conv.moveSelection(-1);
    return {};
  }

  static Cmd replyToSelected(model& self) {
    const Message* m = self.conv.selected();
    if (m == nullptr || m->Deleted) return {};
    self.conv.replyTo(*m);
    self.focusOn(Focus::kField);
    return {};
  }

  static Cmd backToField(model& self) {
    self.focusOn(Focus::kField);
    return {};
  }

  static constexpr Binding kList[] = {
      {"j down", &selectNext, "↑↓ — чаты", "чат ниже"},
      {"k up", &selectPrevious, {}, "чат выше"},
      {"g home", &selectFirst, {}, "первый чат"},
      {"G end", &selectLast, {}, "последний чат"},
      {"pgup", &selectPageUp, {}, "на страницу выше"},
      {"pgdown", &selectPageDown, {}, "на страницу ниже"},
      {"enter l right", &openSelected, "Enter — открыть", "открыть чат"},
      {"tab", &focusField, {}, "к полю ввода открытого чата"},
      {"/", &startSearch, "/ — поиск", "поиск чата"},
      {"esc", &clearKeptSearch, {}, "сбросить оставленный поиск"},  // its hint shows then
      {"n", &toggleNotify, "n — уведомления", "уведомления вкл/выкл"},
      {"r", &refresh, {}, "обновить"},
      {"L", &askSignOut, "L — выйти", "выйти из аккаунта на этом компьютере"},
      {"?", &showHelp, "? — клавиши", "эта справка"},
      {"q", &quit, "q — выход", "выход"},
      {"u", &openNextUnread, {}, "следующий непрочитанный чат"},
  };
  // "up" and "down" are not here: they go to the pane with the keys.
  static constexpr Binding kSearch[] = {
      {"enter", &openFromSearch, "Enter — открыть", "открыть выбранный чат"},
      {"esc", &cancelSearch, "Esc — сбросить поиск", "сбросить поиск"},
  };
  static constexpr Binding kField[] = {
      {"enter", &send, "Enter — отправить", "отправить"},
      {"ctrl+j alt+enter", &typeNewLine, {}, "новая строка", Needs::kAltEnter},
      // A Windows console keeps Alt+Enter; Shift+Enter comes as Ctrl+J.
      {"ctrl+j", &typeNewLine, {}, "новая строка (и Shift+Enter)", Needs::kNoAltEnter},
      {"alt+e alt+у", &openEditor, {}, "текст в своём редакторе"},  // у: E's place
      {"ctrl+x", &startCtrlX, {}, "Ctrl+X Ctrl+E — тоже в редакторе"},
      {"ctrl+f", &Find::start, {}, "найти в переписке"},
      {"tab shift+tab", &selectMessages, "Tab — к сообщениям", "к сообщениям"},
      {"esc", &leaveField, "Esc — к чатам", "отменить ответ; назад к списку чатов"},
      {"pgup ctrl+u", &scrollUp, "PgUp/PgDn — листать", "листать ленту назад (и колесо мыши)"},
      {"pgdown ctrl+d", &scrollDown, {}, "листать ленту вперёд"},
      {"ctrl+end", &toNewest, {}, "к новым сообщениям"},  // End stays the caret's
      {"ctrl+c", &quit, "Ctrl+C — выход", "выход"},
  };
  static Cmd dropKey(model&) { return {}; }

  // The key after Ctrl+X in the field; any other is dropped with it.
  static constexpr Binding kAfterCtrlX[] = {
      {"ctrl+e", &openEditor, "Ctrl+X Ctrl+E — открыть в редакторе", "открыть в редакторе"},
      {"", &dropKey, "другая клавиша — отмена", "отмена"},
  };
  static constexpr Binding kSelection[] = {
      {"j down", &nextMessage, "↑↓ — сообщение", "сообщение ниже"},
      {"k up", &previousMessage, {}, "сообщение выше; вверху — более ранние"},
      {"G end ctrl+end", &toNewest, {}, "к новым сообщениям"},
      {"r", &replyToSelected, "r — ответить", "ответить на сообщение"},
      {"esc", &Find::escape, "Esc — к полю ввода", "закрыть поиск; к полю ввода"},
      {"y", &copySelected, "y — копировать", "скопировать текст"},
      {"o", &openLinkOfSelected, "o — ссылка", "открыть ссылку из сообщения"},
      {"u", &openNextUnread, {}, "следующий непрочитанный чат"},
      {"/", &Find::start, "/ — найти", "найти в переписке"},
      {"n", &Find::older, {}, "следующее найденное, раньше"},
      {"N", &Find::newer, {}, "найденное позже"},
      {"i tab shift+tab enter", &backToField, {}, "к полю ввода"},
      {"q", &quit, {}, "выход"},
      {"?", &showHelp, "? — клавиши", "эта справка"},
  };
  static constexpr Binding kSignOut[] = {
      {"y Y д Д enter", &confirmSignOut, "y — да", "да, выйти"},
      {"", &cancelSignOut, "любая другая клавиша — отмена", "отмена"},
  };
  // Taken before the tables of the modes, but not under an overlay; the
  // terminal's loop takes Ctrl+L and Ctrl+Z itself, before any table.
  static constexpr Binding kEverywhere[] = {
      {"f1", &showHelp, {}, "эта справка"},
      {"ctrl+c", &quit, {}, "выход"},
      {"ctrl+l", &dropKey, {}, "нарисовать экран заново"},
      {"ctrl+z", &suspend, {}, "приостановить (вернуться: fg)"},
  };
  static constexpr Binding kHelp[] = {
      {"up k", &helpUp, {}, "строка справки выше"},
      {"down j", &helpDown, {}, "строка справки ниже"},
      {"pgup", &helpPageUp, {}, "страница справки выше"},
      {"pgdown", &helpPageDown, {}, "страница справки ниже"},
      {"", &closeHelp, {}, "закрыть справку (где она вся видна — любая клавиша)"},
  };

  static KeyMap forFocus(Focus focus) {
    switch (focus) {
      case Focus::kField:
        return {kField, &typeInField};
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
    if (mode.searching && k != "up" && k != "down") return {kSearch, &typeInSearch};
    if (mode.finding) return {Find::kKeys, &Find::type};
    if (mode.afterCtrlX) return {kAfterCtrlX};
    return forFocus(mode.focus);
  }
};

std::vector<HelpSection> helpSections() {
  using K = model::Keys;
  return {
      {"Список чатов", K::kList},
      {"Поиск чата (↑ ↓ выбирают)", K::kSearch},
      {"Поле ввода", K::kField},
      {"Правка текста в поле", {}, widget::TextInput::editingKeys(), K::kField},
      {"После Ctrl+X в поле", K::kAfterCtrlX},
      {"Сообщения (Tab из поля)", K::kSelection},
      {"Поиск в переписке", model::Find::kKeys},
      {"Вопрос о выходе", K::kSignOut},
      {"Везде", K::kEverywhere},
      {"Эта справка", K::kHelp},
  };
}

std::vector<std::string_view> boundKeyNames() {
  std::vector<std::string_view> out;
  const auto add = [&](std::string_view keys) {
    term::eachKeyName(keys, [&](std::string_view k) { out.push_back(k); });
  };
  for (const HelpSection& section : helpSections()) {
    for (const Binding& b : section.bindings)
      add(b.keys);
    for (const widget::TextInput::EditingKey& e : section.editing)
      add(e.keys);
  }
  return out;
}

namespace {

// The half-written messages a sign-out deletes: the kept drafts and what
// the open chat's field holds, once each.
std::int64_t draftsLost(const Drafts& kept, std::string_view open, std::string_view field) {
  std::int64_t n = 0;
  for (const auto& [cid, d] : kept)
    n += cid != open && !d.Text.empty() ? 1 : 0;
  return n + (!open.empty() && !text::trimSpace(field).empty() ? 1 : 0);
}

}  // namespace

std::string model::bottomView() const {
  if (mode_.overlay == Overlay::kSignOut) {
    std::string question = " Выйти из аккаунта Nemta на этом компьютере? ";
    if (const std::int64_t n = draftsLost(drafts_.own(), conv.chatID(), conv.field().value());
        n > 0) {
      question += std::string(text::pluralForm(n, "Удалится", "Удалятся", "Удалятся")) + " и " +
                  std::to_string(n) + " " +
                  std::string(text::pluralForm(n, "черновик", "черновика", "черновиков")) + ". ";
    }
    return hintLine(Keys::kSignOut, w, question);
  }
  if (!status.empty()) return " " + safe(status);
  if (mode_.searching) return hintLine(Keys::kSearch, w);
  if (mode_.finding) return hintLine(Find::kKeys, w);
  if (mode_.afterCtrlX) return hintLine(Keys::kAfterCtrlX, w);
  if (conv.finder().shown()) return " n — дальше · N — ближе · Esc — закрыть поиск";
  if (mode_.focus == Focus::kList && list.searchShown()) {
    return hintLine(Keys::kList, w, " Esc — сбросить поиск ·");
  }
  return hintLine(Keys::forFocus(mode_.focus).bindings, w);
}

Cmd model::key(const term::KeyMsg& msg) {
  const std::string& k = msg.name;
  if (k == "ctrl+c") return Cmd::quit();
  if (mode_.overlay == Overlay::kNone) {
    if (const Binding* b = find(Keys::kEverywhere, k, keys); b != nullptr) {
      return b->action(*this);
    }
  }
  const KeyMap map = Keys::forKey(mode_, k);
  mode_.afterCtrlX = false;
  const Binding* b = find(map.bindings, k, keys);
  if (b == nullptr && map.russianLayout) b = find(map.bindings, latinKey(k), keys);
  if (b != nullptr) return b->action(*this);
  return map.typing != nullptr ? map.typing(*this, msg) : Cmd();
}

}  // namespace nemta::tui
