// Keys and mouse: which mode a key belongs to and what it does there.
#include "term/events.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"
#include "tui/model.hpp"

namespace nemta::tui {

Cmd model::send() {
  const std::string text(text::trimSpace(input.value()));
  if (text.empty() || open.empty()) return {};
  if (!head.CanSend && !head.ID.empty() && !msgs.empty()) {
    return setStatus("В этот чат писать нельзя");
  }
  const std::string replyID = replyTo ? replyTo->ID : std::string();
  input.setValue("");
  replyTo.reset();
  layout();
  return sendCmd(open, text, replyID);
}

Cmd model::key(const term::KeyMsg& msg) {
  const std::string& k = msg.name;
  if (k == "ctrl+c") return Cmd::quit();
  if (help) {
    help = false;
    return {};
  }
  if (askLogout) {
    askLogout = false;
    if (k == "y" || k == "Y" || k == "д" || k == "Д" || k == "enter") {
      status = "Выхожу из аккаунта…";  // no timer of its own
      return logoutCmd();
    }
    return setStatus("Выход отменён");
  }
  if (filtering && k != "up" && k != "down") {
    if (k == "esc") {
      filtering = false;
      filter.blur();
      filter.setValue("");
      applyFilter();
      return {};
    }
    if (k == "enter") {
      filtering = false;
      filter.blur();
      if (Chat* c = selChat()) return openChat(c->ID);
      return {};
    }
    filter.update(msg);
    sel = 0;
    applyFilter();
    return {};
  }

  const int count = static_cast<int>(view.size());
  if (focus == 1) {
    if (k == "esc") {
      if (replyTo) {
        replyTo.reset();
        layout();
      } else {
        closeChat();
      }
    } else if (k == "tab" || k == "shift+tab") {
      if (!msgs.empty()) {
        focus = 2;
        input.blur();
        if (msgSel < 0) msgSel = static_cast<int>(msgs.size()) - 1;
        renderMsgs(false);
        scrollToSel();
      }
    } else if (k == "pgup" || k == "ctrl+u") {
      vp.setYOffset(vp.yOffset() - vp.height() / 2);
    } else if (k == "pgdown" || k == "ctrl+d") {
      vp.setYOffset(vp.yOffset() + vp.height() / 2);
    } else if (k == "enter") {
      return send();
    } else {
      input.update(msg);
    }
    return {};
  }

  if (focus == 2) {
    const int n = static_cast<int>(msgs.size());
    const bool onMessage = msgSel >= 0 && msgSel < n;
    if (k == "j" || k == "down") {
      if (msgSel < n - 1) ++msgSel;
      renderMsgs(false);
      scrollToSel();
    } else if (k == "k" || k == "up") {
      if (msgSel > 0) --msgSel;
      renderMsgs(false);
      scrollToSel();
    } else if (k == "r") {
      if (onMessage && !msgs[static_cast<std::size_t>(msgSel)].Deleted) {
        replyTo = msgs[static_cast<std::size_t>(msgSel)];
        focus = 1;
        input.focus();
        layout();
      }
    } else if (k == "y") {
      if (onMessage) {
        return setStatus("Текст: " + text::clip(msgs[static_cast<std::size_t>(msgSel)].Text, 60));
      }
    } else if (k == "i" || k == "esc" || k == "tab" || k == "shift+tab" || k == "enter") {
      focus = 1;
      input.focus();
      renderMsgs(false);
    } else if (k == "q") {
      return Cmd::quit();
    }
    return {};
  }

  // The chat list.
  if (k == "j" || k == "down") {
    if (sel < count - 1) ++sel;
  } else if (k == "k" || k == "up") {
    if (sel > 0) --sel;
  } else if (k == "g" || k == "home") {
    sel = 0;
  } else if (k == "G" || k == "end") {
    sel = count - 1;
  } else if (k == "pgup") {
    sel = std::max(sel - 8, 0);
  } else if (k == "pgdown") {
    sel = std::min(sel + 8, count - 1);
  } else if (k == "enter" || k == "l" || k == "right") {
    if (Chat* c = selChat()) return openChat(c->ID);
  } else if (k == "tab") {
    if (!open.empty()) {
      focus = 1;
      input.focus();
    }
  } else if (k == "/") {
    filtering = true;
    filter.focus();
  } else if (k == "?") {
    help = true;
  } else if (k == "n") {
    notify = !notify;
    if (saveNote) saveNote(notify);
    return setStatus(notify ? "🔔 Уведомления включены" : "🔕 Уведомления выключены");
  } else if (k == "r") {
    std::vector<Cmd> cmds{loadChats(), setStatus("Обновляю…")};
    if (!open.empty()) cmds.push_back(loadMsgs(open));
    return Cmd::batch(std::move(cmds));
  } else if (k == "L") {
    askLogout = true;
  } else if (k == "q") {
    return Cmd::quit();
  }
  return {};
}

Cmd model::mouse(const term::MouseMsg& m) {
  const bool inList = twoPane() ? m.x < listWidth() : open.empty();
  if (m.button == term::MouseButton::kWheelUp) {
    if (inList) {
      if (sel > 0) --sel;
    } else {
      vp.setYOffset(vp.yOffset() - 3);
    }
    return {};
  }
  if (m.button == term::MouseButton::kWheelDown) {
    if (inList) {
      if (sel < static_cast<int>(view.size()) - 1) ++sel;
    } else {
      vp.setYOffset(vp.yOffset() + 3);
    }
    return {};
  }
  if (m.button != term::MouseButton::kLeft || m.action != term::MouseAction::kPress) return {};
  if (inList) {
    // The chat drawn under the pointer, wherever the search line and the
    // pane's end put it; a press on the search line opens nothing.
    const int row = listRowAt(m.y);
    if (row < 0) return {};
    sel = row;
    return openChat(chats[static_cast<std::size_t>(view[static_cast<std::size_t>(row)])].ID);
  }
  focus = 1;
  input.focus();
  return {};
}

}  // namespace nemta::tui
