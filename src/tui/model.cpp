// The model: Init, Update and the helpers they share.
#include "tui/model.hpp"

#include <algorithm>
#include <ctime>

#include "notify/notify.hpp"
#include "text/case.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

using namespace std::chrono_literals;

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

Cmd bellCommand() {
  return Cmd::work(
      []() -> std::optional<Msg> {
        notify::ringBell();
        return std::nullopt;
      },
      "bell");
}

}  // namespace

std::unique_ptr<model> newModel(Service service, Me me, bool notify,
                                std::function<void(bool)> saveNote, Desktop desktop) {
  auto m = std::make_unique<model>();
  m->input.prompt = "› ";
  m->input.placeholder = "Сообщение…";
  m->input.charLimit = 4000;
  m->input.placeholderStyle = dimStyle();
  m->service = std::make_shared<const Service>(std::move(service));
  m->me = std::move(me);
  m->notify = notify;
  m->saveNote = std::move(saveNote);
  m->desktop = std::move(desktop);
  if (!m->desktop.notify) m->desktop.notify = notify::notifyDesktop;
  if (!m->desktop.bell) m->desktop.bell = bellCommand;
  m->now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  return m;
}

template <class Work>
Cmd model::call(std::string label, Work work) const {
  return Cmd::work([service = service, work = std::move(work)] { return work(*service); },
                   std::move(label));
}

Cmd model::loadChats() const {
  return call("loadChats", [](const Service& s) -> std::optional<Msg> {
    chatsMsg msg;
    if (auto r = s.chats()) {
      msg.chats = std::move(*r);
    } else {
      msg.err = r.error();
    }
    return msg;
  });
}

Cmd model::loadMsgs(const std::string& id) const {
  return call("loadMsgs:" + id, [id](const Service& s) -> std::optional<Msg> {
    msgsMsg msg;
    msg.cid = id;
    if (auto r = s.messages(id)) {
      msg.resp = std::make_shared<MessagesResp>(std::move(*r));
    } else {
      msg.err = r.error();
    }
    return msg;
  });
}

Cmd model::pollTick() const {
  return Cmd::tick(
      20s, [](auto) { return Msg(pollTickMsg{}); }, "pollTick");
}

Cmd model::sendCmd(const std::string& cid, const std::string& text,
                   const std::string& reply) const {
  return call("send:" + cid + "|" + text + "|" + reply,
              [cid, text, reply](const Service& s) -> std::optional<Msg> {
                sentMsg msg;
                if (auto r = s.send(cid, text, reply); !r) msg.err = r.error();
                return msg;
              });
}

Cmd model::markReadCmd(const std::string& cid) const {
  return call("markRead:" + cid, [cid](const Service& s) -> std::optional<Msg> {
    s.markRead(cid);
    return std::nullopt;
  });
}

Cmd model::logoutCmd() const {
  return call("logout", [](const Service& s) -> std::optional<Msg> {
    s.logout();
    return logoutDoneMsg{};
  });
}

Cmd model::Init() {
  // The text input's blink command would be the third: ours does not blink.
  return Cmd::batch({loadChats(), pollTick()});
}

Cmd model::setStatus(std::string text) {
  status = std::move(text);
  const std::int64_t seq = ++statusSeq;
  return Cmd::tick(
      4s, [seq](auto) { return Msg(statusClearMsg{seq}); }, "statusClear:" + std::to_string(seq));
}

void model::layout() {
  const int height = std::max(h - (replyTo ? 7 : 6), 3);
  vp.setSize(chatWidth(), height);
  input.setWidth(chatWidth() - 4);
  list.resize(twoPane() ? listWidth() : w, h - 2);
  renderMsgs(false);
}

Cmd model::openChat(const std::string& id) {
  if (id.empty()) return {};
  if (id != open) {
    msgs.clear();
    replyTo.reset();
    msgSel = -1;
    typing.clear();
    head = ChatHead();
    head.ID = id;
    if (const Chat* c = list.byID(id)) {
      head.Title = c->Title;
      input.setValue(c->Draft);
    }
  }
  open = id;
  focus = Focus::kField;
  input.focus();
  layout();
  return loadMsgs(id);
}

void model::closeChat() {
  focus = Focus::kList;
  input.blur();
  if (!twoPane()) open.clear();
}

void model::scrollToSel() {
  if (msgSel < 0 || msgSel >= static_cast<int>(msgTop.size())) return;
  const int top = msgTop[static_cast<std::size_t>(msgSel)];
  if (top < vp.yOffset()) {
    vp.setYOffset(top);
  } else if (top > vp.yOffset() + vp.height() - 3) {
    vp.setYOffset(top - vp.height() + 3);
  }
}

Cmd model::onError(const Error& err) {
  if (isNeedLogin(err)) {
    authLost = true;
    return Cmd::quit();
  }
  return setStatus("⚠ " + err.text());
}

Cmd model::onChats(chatsMsg msg) {
  if (msg.err) return onError(*msg.err);
  std::vector<Cmd> bells;
  for (const Chat& c : msg.chats) {
    const std::int64_t prev = list.lastUnread(c.ID);
    const bool openAndFocused = c.ID == open && focus != Focus::kList;
    if (list.loaded() && notify && !c.Muted && c.Unread > prev && !openAndFocused) {
      desktop.notify(c.Title, c.Preview.empty() ? "Новое сообщение" : c.Preview);
      bells.push_back(desktop.bell());
    }
    list.rememberUnread(c.ID, c.Unread);
  }
  list.replace(std::move(msg.chats));
  if (!open.empty()) {
    if (const Chat* c = list.byID(open)) head.Title = c->Title;
  }
  return Cmd::batch(std::move(bells));
}

Cmd model::onMsgs(msgsMsg msg) {
  if (msg.cid != open) return {};
  if (msg.err) return onError(*msg.err);
  if (!msg.resp) return {};
  const bool atBottom = vp.atBottom() || msgs.empty();
  head = msg.resp->Chat;
  msgs = std::move(msg.resp->Messages);
  std::stable_sort(msgs.begin(), msgs.end(),
                   [](const Message& a, const Message& b) { return a.TS < b.TS; });
  for (auto& [id, user] : msg.resp->Users)
    users[id] = user;
  if (msgSel >= static_cast<int>(msgs.size())) msgSel = static_cast<int>(msgs.size()) - 1;
  renderMsgs(atBottom);

  if (Chat* c = list.byID(open); c && c->Unread > 0) {
    c->Unread = 0;
    list.rememberUnread(open, 0);
    return markReadCmd(open);
  }
  return {};
}

Cmd model::onEvent(const wsEventMsg& ev) {
  if (ev.Type == "typing") {
    if (ev.CID != open || ev.UID == me.User.ID) return {};
    typing = (ev.Name.empty() ? std::string("Собеседник") : ev.Name) + " печатает…";
    const std::int64_t seq = ++typingSeq;
    return Cmd::tick(
        5s, [seq](auto) { return Msg(typingClearMsg{seq}); }, "typingClear:" + std::to_string(seq));
  }
  if (ev.Type == "message") {
    const std::int64_t seq = ++refreshSeq;
    Cmd timer = Cmd::tick(
        250ms, [seq](auto) { return Msg(refreshMsg{seq}); }, "refresh:" + std::to_string(seq));
    if (!open.empty() && ev.CID == open) return Cmd::batch({std::move(timer), loadMsgs(open)});
    return timer;
  }
  if (ev.Type == "call") {
    if (notify) {
      desktop.notify("Nemta", "Входящий звонок — ответить можно в приложении или на сайте");
    }
    return setStatus("📞 Звонок — ответить можно в приложении или на сайте");
  }
  return {};
}

Cmd model::Update(Msg msg) {
  return std::visit(
      Overload{
          [&](term::WindowSizeMsg& m) -> Cmd {
            w = m.width;
            h = m.height;
            layout();
            return {};
          },
          [&](term::KeyMsg& m) -> Cmd { return key(m); },
          [&](term::MouseMsg& m) -> Cmd { return mouse(m); },
          [&](wsStateMsg& m) -> Cmd {
            online = m.online;
            return {};
          },
          [&](chatsMsg& m) -> Cmd { return onChats(std::move(m)); },
          [&](msgsMsg& m) -> Cmd { return onMsgs(std::move(m)); },
          [&](sentMsg& m) -> Cmd {
            if (m.err) return setStatus("⚠ не отправлено: " + m.err->text());
            // No chat open any more (closed in the single pane): no page to load.
            if (open.empty()) return loadChats();
            return Cmd::batch({loadMsgs(open), loadChats()});
          },
          [&](pollTickMsg&) -> Cmd {
            std::vector<Cmd> cmds{pollTick()};
            if (!online) {
              cmds.push_back(loadChats());
              if (!open.empty()) cmds.push_back(loadMsgs(open));
            }
            return Cmd::batch(std::move(cmds));
          },
          [&](refreshMsg& m) -> Cmd { return m.seq == refreshSeq ? loadChats() : Cmd(); },
          [&](statusClearMsg& m) -> Cmd {
            if (m.seq == statusSeq) status.clear();
            return {};
          },
          [&](typingClearMsg& m) -> Cmd {
            if (m.seq == typingSeq) typing.clear();
            return {};
          },
          [&](logoutDoneMsg&) -> Cmd {
            loggedOut = true;
            return Cmd::quit();
          },
          [&](wsEventMsg& m) -> Cmd { return onEvent(m); },
      },
      msg);
}

}  // namespace nemta::tui
