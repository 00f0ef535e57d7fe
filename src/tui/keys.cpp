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

  static Cmd confirmSignOut(model& self) {
    self.showOverlay(Overlay::kNone);
    self.status = model::kSigningOut;  // no timer of its own
    return logoutCmd(self.service);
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
    if (self.status != model::kSigningOut) self.status.clear();
    return {};
  }

  static Cmd showHelp(model& self) {
    self.showOverlay(Overlay::kHelp);
    return {};
  }

  static Cmd toggleNotify(model& self) {
    self.notify = !self.notify;
    self.hooks.saveNote(self.notify);
    using style::Symbol;
    return self.setStatus(
        std::string(style::symbol(self.notify ? Symbol::kNotifyOn : Symbol::kNotifyOff)) +
        (self.notify ? " Уведомления включены" : " Уведомления выключены"));
  }

  static Cmd refresh(model& self) {
    if (self.online) return Cmd::batch({self.reloadSoon(), self.setStatus("Обновляю…")});
    // The socket may be waiting half a minute before its next try.
    self.hooks.reconnectLive();
    return Cmd::batch({self.reloadSoon(), self.setStatus("Обновляю… · подключаюсь заново")});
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
    const int rows = self.conv.field().rowsShown();
    self.conv.field().update(msg);
    // The field grows and shrinks with its lines; the history gives up or
    // takes back the rows.
    if (self.conv.field().rowsShown() != rows) self.layout();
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
      self.layout();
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
    self.layout();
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
    self.layout();
    return {};
  }

  static Cmd backToField(model& self) {
    self.focusOn(Focus::kField);
    return {};
  }

  static constexpr Binding kList[] = {
      {"j down", &selectNext, "↑↓ — чаты"},
      {"k up", &selectPrevious},
      {"g home", &selectFirst},
      {"G end", &selectLast},
      {"pgup", &selectPageUp},
      {"pgdown", &selectPageDown},
      {"enter l right", &openSelected, "Enter — открыть"},
      {"tab", &focusField},
      {"/", &startSearch, "/ — поиск"},
      {"esc", &clearKeptSearch},  // its hint shows while a search is kept
      {"n", &toggleNotify, "n — уведомления"},
      {"r", &refresh},
      {"L", &askSignOut, "L — выйти"},
      {"?", &showHelp, "? — клавиши"},
      {"q", &quit, "q — выход"},
      {"u", &openNextUnread},
#ifndef _WIN32
      // A terminal's loop takes Ctrl+Z in every mode before the tables
      // see it; the row is for the help. Windows has no suspend.
      {"ctrl+z", &suspend},
#endif
  };
  // "up" and "down" are not here: they go to the pane with the keys.
  static constexpr Binding kSearch[] = {
      {"enter", &openFromSearch, "Enter — открыть"},
      {"esc", &cancelSearch, "Esc — сбросить поиск"},
  };
  static constexpr Binding kField[] = {
      {"enter", &send, "Enter — отправить"},
      {"ctrl+j alt+enter", &typeNewLine},
      {"alt+e alt+у", &openEditor},  // у: E's place on the Russian layout
      {"ctrl+x", &startCtrlX},
      {"ctrl+f", &Find::start},
      {"tab shift+tab", &selectMessages, "Tab — к сообщениям"},
      {"esc", &leaveField, "Esc — к чатам"},
      {"pgup ctrl+u", &scrollUp, "PgUp/PgDn — листать"},
      {"pgdown ctrl+d", &scrollDown},
      {"ctrl+end", &toNewest},  // End stays the caret's
      {"ctrl+c", &quit, "Ctrl+C — выход"},
  };
  static Cmd dropKey(model&) {
    return {};
  }

  // The key after Ctrl+X in the field; any other is dropped with it.
  static constexpr Binding kAfterCtrlX[] = {
      {"ctrl+e", &openEditor, "Ctrl+X Ctrl+E — открыть в редакторе"},
      {"", &dropKey, "другая клавиша — отмена"},
  };
  static constexpr Binding kSelection[] = {
      {"j down", &nextMessage, "↑↓ — сообщение"},
      {"k up", &previousMessage},
      {"G end ctrl+end", &toNewest},
      {"r", &replyToSelected, "r — ответить"},
      {"y", &copySelected},
      {"o", &openLinkOfSelected},
      {"u", &openNextUnread},
      {"/", &Find::start},
      {"n", &Find::older},
      {"N", &Find::newer},
      {"esc", &Find::escape, "Esc — к полю ввода"},
      {"i tab shift+tab enter", &backToField},
      {"q", &quit},
      {"?", &showHelp},
  };
  static constexpr Binding kSignOut[] = {
      {"y Y д Д enter", &confirmSignOut, "y — да"},
      {"", &cancelSignOut, "любая другая клавиша — отмена"},
  };
  static constexpr Binding kHelp[] = {
      {"", &closeHelp},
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

std::vector<HelpRow> helpRows() {
  using K = model::Keys;
  // The box's order. Each row names the table and a key of the binding it
  // tells of, so that a row cannot outlive its binding unnoticed.
  struct Entry {
    std::span<const Binding> table;
    std::string_view key, keys, what;
  };
  static const Entry kRows[] = {
      {K::kList, "j", "↑ ↓ / j k", "выбрать чат"},
      {K::kList, "enter", "Enter / →", "открыть чат"},
      {K::kList, "/", "/", "поиск чата"},
      {K::kField, "tab", "Tab", "между полем ввода и сообщениями"},
      {K::kSelection, "j", "↑ ↓ в сообщениях", "выбрать сообщение"},
      {K::kSelection, "r", "r в сообщениях", "ответить на сообщение"},
#ifdef _WIN32
      {K::kField, "ctrl+j", "Enter · Shift+Enter", "отправить · новая строка (и Ctrl+J)"},
#else
      {K::kField, "ctrl+j", "Enter · Alt+Enter", "отправить · новая строка (и Ctrl+J)"},
#endif
      {K::kField, "alt+e", "Alt+E", "в своём редакторе (и Ctrl+X Ctrl+E)"},
      {K::kSelection, "/", "/ · n N · Ctrl+F", "найти в переписке · дальше, ближе"},
      {K::kField, "pgup", "PgUp / PgDn", "листать ленту (и колесо мыши)"},
      {K::kField, "ctrl+end", "Ctrl+End · End G", "к новым сообщениям"},
      {K::kField, "esc", "Esc", "назад к списку чатов"},
      {K::kList, "n", "r · n в списке", "обновить · уведомления вкл/выкл"},
      {K::kList, "L", "L", "выйти из аккаунта на этом компьютере"},
      {K::kList, "q", "q / Ctrl+C", "выход"},
      {K::kList, "u", "u / o / ↑ вверху", "непрочитанный чат · ссылка · история"},
#ifndef _WIN32
      {K::kList, "ctrl+z", "Ctrl+Z", "приостановить (вернуться: fg)"},
#endif
  };
  std::vector<HelpRow> rows;
  for (const Entry& e : kRows) {
    const Binding* b = find(e.table, e.key);
    rows.push_back({e.keys, e.what, b != nullptr && !b->keys.empty()});
  }
  return rows;
}

std::vector<std::string_view> boundKeyNames() {
  std::vector<std::string_view> out;
  using K = model::Keys;
  for (std::span<const Binding> table :
       {std::span<const Binding>(K::kList), std::span<const Binding>(K::kSearch),
        std::span<const Binding>(K::kField), std::span<const Binding>(K::kAfterCtrlX),
        std::span<const Binding>(K::kSelection), std::span<const Binding>(K::kSignOut),
        std::span<const Binding>(K::kHelp), std::span<const Binding>(model::Find::kKeys)}) {
    for (const Binding& b : table) {
      for (std::string_view keys = b.keys; !keys.empty();) {
        const std::size_t end = std::min(keys.find(' '), keys.size());
        out.push_back(keys.substr(0, end));
        keys.remove_prefix(std::min(end + 1, keys.size()));
      }
    }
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
    return question + hintLine(Keys::kSignOut);
  }
  if (!status.empty()) return " " + safe(status);
  if (mode_.searching) return hintLine(Keys::kSearch);
  if (mode_.finding) return hintLine(Find::kKeys);
  if (mode_.afterCtrlX) return hintLine(Keys::kAfterCtrlX);
  if (conv.finder().shown()) return " n — дальше · N — ближе · Esc — закрыть поиск";
  if (mode_.focus == Focus::kList && list.searchShown()) {
    return " Esc — сбросить поиск ·" + hintLine(Keys::kList);
  }
  return hintLine(Keys::forFocus(mode_.focus).bindings);
}

Cmd model::key(const term::KeyMsg& msg) {
  const std::string& k = msg.name;
  if (k == "ctrl+c") return Cmd::quit();
  const KeyMap map = Keys::forKey(mode_, k);
  mode_.afterCtrlX = false;
  const Binding* b = find(map.bindings, k);
  if (b == nullptr && map.russianLayout) b = find(map.bindings, latinKey(k));
  if (b != nullptr) return b->action(*this);
  return map.typing != nullptr ? map.typing(*this, msg) : Cmd();
}

}  // namespace nemta::tui
