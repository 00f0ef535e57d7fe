// The model: Init, Update and the helpers they share.
#include "tui/model.hpp"

#include <algorithm>
#include <ctime>

#include "style/symbols.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

using namespace std::chrono_literals;

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

std::unique_ptr<model> newModel(Service service, Me me, bool notify, Drafts drafts, Hooks hooks) {
  auto m = std::make_unique<model>();
  m->service = std::make_shared<const Service>(std::move(service));
  m->me = std::move(me);
  m->conv.setMe(m->me.User.ID);
  m->notify = notify;
  m->drafts_.take(std::move(drafts));
  m->hooks = std::move(hooks);
  Hooks& k = m->hooks;
  if (!k.saveNote) k.saveNote = [](bool) {};
  if (!k.saveDrafts) k.saveDrafts = [](const Drafts&) {};
  if (!k.reconnectLive) k.reconnectLive = [] {};
  Desktop& d = k.desktop;
  if (!d.notify) d.notify = [](const std::string&, const std::string&) {};
  if (!d.bell) d.bell = [] { return Cmd(); };
  if (!d.viaTerminal)
    d.viaTerminal = [](const std::string&, const std::string&) { return std::string(); };
  if (!d.openLink) d.openLink = [](const std::string&) { return false; };
  if (!d.returnMemory) d.returnMemory = [] {};
  m->now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  m->clock = [] { return LoadGate::Clock::now(); };
  return m;
}

Cmd model::Init() {
  // The text input's blink command would be the third: ours does not blink.
  return Cmd::batch({reloadSoon(), pollTick()});
}

Cmd model::setStatus(std::string text) {
  status = std::move(text);
  const std::int64_t seq = ++statusSeq;
  return Cmd::tick(
      4s, [seq](auto) { return Msg(statusClearMsg{seq}); }, "statusClear:" + std::to_string(seq));
}

void model::setMode(Mode next) {
  if (next.focus == Focus::kField) {
    conv.field().focus();
  } else {
    conv.field().blur();
  }
  list.setSearching(next.searching);
  conv.showSelection(next.focus == Focus::kMessages);
  mode_ = next;
}

void model::focusOn(Focus focus) {
  Mode next = mode_;
  next.focus = focus;
  setMode(next);
}

void model::setSearching(bool on) {
  Mode next = mode_;
  next.searching = on;
  setMode(next);
}

void model::showOverlay(Overlay overlay) {
  Mode next = mode_;
  next.overlay = overlay;
  setMode(next);
}

Layout model::screenLayout() const {
  return tui::screenLayout(
      w, h, {!conv.chatID().empty(), list.searchShown(), conv.replyTo().has_value()});
}

void model::layout() {
  const Layout l = screenLayout();
  list.place(l.list);
  conv.resize(l.history, now());
}

void model::setDraft(const std::string& cid, Draft draft) {
  const std::optional<Chat> chat = list.byID(cid);
  if (drafts_.set(cid, std::move(draft), chat ? std::string_view(chat->Draft) : "")) {
    hooks.saveDrafts(drafts_.own());
  }
}

Cmd model::suspend() {
  // Saved before the stop: a stopped job is often never continued.
  keepDraft();
  return Cmd::suspend();
}

void model::keepDraft() {
  if (conv.chatID().empty()) return;
  setDraft(conv.chatID(), {std::string(conv.field().value()), conv.replyTo()});
}

void model::keepUnsent(const std::string& cid, const Draft& sent) {
  // Back into the field when nothing new was started there; else it is the
  // chat's draft unless one was written since.
  if (cid == conv.chatID() && conv.field().value().empty() && !conv.replyTo()) {
    conv.field().setValue(sent.Text);
    if (sent.Reply) conv.replyTo(*sent.Reply);
    layout();
    keepDraft();
    return;
  }
  const Draft* own = drafts_.ownOf(cid);
  if (own == nullptr || own->empty()) setDraft(cid, sent);
}

Cmd model::openChat(const std::string& id, Focus then) {
  if (id.empty()) return {};
  const bool another = id != conv.chatID();
  if (another) keepDraft();
  const std::optional<Chat> chat = list.byID(id);
  conv.open(id, chat ? &*chat : nullptr);
  if (another) {
    // Never the last chat's text.
    const Draft draft = drafts_.forField(id, chat ? std::string_view(chat->Draft) : "");
    conv.field().setValue(draft.Text);
    if (draft.Reply) conv.replyTo(*draft.Reply);
  }
  focusOn(then);
  layout();
  // What was asked for the chat before is no longer waited for.
  pageLoads_.forget();
  pageTimer_.reset();
  pageLoads_.ask(clock(), true);
  return pumpLoads();
}

void model::closeChat() {
  keepDraft();
  focusOn(Focus::kList);
  conv.close(!twoPane());
}

Cmd model::raise(const std::string& title, const std::string& body) {
  if (std::string bytes = hooks.desktop.viaTerminal(title, body); !bytes.empty()) {
    return Cmd::emit(std::move(bytes), "notify-terminal");
  }
  hooks.desktop.notify(title, body);
  return {};
}

Cmd model::onError(const Error& err) {
  if (isNeedLogin(err)) {
    authLost = true;
    return Cmd::quit();
  }
  return setStatus("⚠ " + err.text());
}

Cmd model::onChats(chatsMsg msg) {
  listLoads_.answered(msg.seq);
  // What was asked meanwhile goes now; an answer older than the one shown
  // is dropped.
  Cmd next = pumpLoads();
  if (!listLoads_.takes(msg.seq)) return next;
  if (msg.err) return Cmd::batch({std::move(next), onError(*msg.err)});
  const bool first = !list.loaded();
  const std::vector<std::int64_t> before = list.replace(std::move(msg.chats));
  const PackedChats& chats = list.chats();
  std::vector<Cmd> bells;
  for (std::size_t i = 0; i < chats.size(); ++i) {
    if (!first && notify && !chats.muted(i) && chats.unread(i) > before[i] &&
        !reading(chats.id(i))) {
      const std::string_view preview = chats.preview(i);
      bells.push_back(raise(std::string(chats.title(i)),
                            preview.empty() ? "Новое сообщение" : std::string(preview)));
      bells.push_back(hooks.desktop.bell());
    }
  }
  // The old list and the body it came from went back just now.
  hooks.desktop.returnMemory();
  conv.listArrived();
  if (!conv.chatID().empty()) {
    if (const std::optional<Chat> c = list.byID(conv.chatID())) conv.retitle(c->Title);
  }
  // What came while the chat is being read has been read.
  bells.push_back(markReadIfReading());
  bells.push_back(std::move(next));
  return Cmd::batch(std::move(bells));
}

Cmd model::onMsgs(msgsMsg msg) {
  if (msg.cid != conv.chatID()) return {};
  pageLoads_.answered(msg.seq);
  Cmd next = pumpLoads();
  if (!pageLoads_.takes(msg.seq)) return next;
  if (msg.err) return Cmd::batch({std::move(next), onError(*msg.err)});
  if (!msg.resp) return next;
  conv.takePage(std::move(*msg.resp), now());
  hooks.desktop.returnMemory();
  if (list.markRead(msg.cid)) return Cmd::batch({std::move(next), markReadSoon(msg.cid)});
  return next;
}

bool model::reading(std::string_view cid) const {
  return !cid.empty() && cid == conv.chatID() && mode_.focus != Focus::kList && terminalFocused_;
}

Cmd model::markReadIfReading() {
  if (!reading(conv.chatID()) || !list.markRead(conv.chatID())) return {};
  return markReadSoon(conv.chatID());
}

Cmd model::markReadSoon(const std::string& cid) {
  if (const auto due = readDue_.find(cid); due != readDue_.end()) {
    due->second = true;
    return {};
  }
  readDue_.emplace(cid, false);
  return Cmd::batch(
      {markReadCmd(cid), Cmd::tick(
                             1s, [cid](auto) { return Msg(readDueMsg{cid}); }, "readDue:" + cid)});
}

Cmd model::onOlder(olderMsg msg) {
  // Only the visit that asked takes the answer.
  if (msg.cid != conv.chatID() || msg.visit != conv.visit() || !conv.loadingOlder()) return {};
  if (msg.err || !msg.resp) {
    conv.olderFailed();
    return msg.err ? onError(*msg.err) : Cmd();
  }
  // A page of 60 frees too little to be worth giving back.
  const bool moved = conv.takeOlder(std::move(*msg.resp), now());
  // Then on as the key asked, onto what came.
  if (moved && mode_.focus == Focus::kMessages) {
    conv.moveSelection(-1);
  } else if (moved) {
    conv.scrollBy(pendingUp_);
  }
  pendingUp_ = 0;
  return {};
}

Cmd model::loadOlderIfAtTop(int up) {
  if (!conv.canLoadOlder()) return {};
  pendingUp_ = up;
  const std::string before = conv.startLoadingOlder();
  return loadOlder(conv.chatID(), conv.visit(), before);
}

Cmd model::onEvent(const wsEventMsg& ev) {
  if (ev.Type == "typing") {
    if (ev.CID != conv.chatID() || ev.UID == me.User.ID) return {};
    conv.setTyping((ev.Name.empty() ? std::string("Собеседник") : ev.Name) + " печатает…");
    const std::int64_t seq = ++typingSeq;
    return Cmd::tick(
        5s, [seq](auto) { return Msg(typingClearMsg{seq}); }, "typingClear:" + std::to_string(seq));
  }
  if (ev.Type == "message") {
    listLoads_.ask(clock());
    if (!conv.chatID().empty() && ev.CID == conv.chatID()) pageLoads_.ask(clock());
    return pumpLoads();
  }
  if (ev.Type == "call") {
    Cmd raised = notify
                     ? raise("Nemta", "Входящий звонок — ответить можно в приложении или на сайте")
                     : Cmd();
    return Cmd::batch(
        {std::move(raised), setStatus(std::string(style::symbol(style::Symbol::kCall)) +
                                      " Звонок — ответить можно в приложении или на сайте")});
  }
  return {};
}

Cmd model::onSent(const sentMsg& msg) {
  if (msg.err) {
    keepUnsent(msg.cid, msg.sent);
    return setStatus("⚠ не отправлено: " + msg.err->text());
  }
  // (No chat open any more, closed in the single pane: the list alone.)
  return reloadSoon();
}

Cmd model::onPollTick() {
  // Past midnight the open history's day lines move on a day.
  if (!conv.chatID().empty() && conv.laidOutBefore(now())) renderMsgs(false);
  std::vector<Cmd> cmds{pollTick()};
  if (!online) {
    cmds.push_back(reloadSoon());
  }
  return Cmd::batch(std::move(cmds));
}

Cmd model::Update(Msg msg) {
  const auto* event = std::get_if<wsEventMsg>(&msg);
  const bool quiet = std::holds_alternative<loadDueMsg>(msg) ||
                     std::holds_alternative<readDueMsg>(msg) ||
                     (event != nullptr && event->Type == "message");
  if (!quiet) viewDirty_ = true;
  return std::visit(Overload{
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
                        [&](olderMsg& m) -> Cmd { return onOlder(std::move(m)); },
                        [&](sentMsg& m) -> Cmd { return onSent(m); },
                        [&](pollTickMsg&) -> Cmd { return onPollTick(); },
                        [&](loadDueMsg& m) -> Cmd {
                          auto& timer = m.kind == LoadKind::kList ? listTimer_ : pageTimer_;
                          if (timer == m.at) timer.reset();
                          return pumpLoads();
                        },
                        [&](statusClearMsg& m) -> Cmd {
                          if (m.seq == statusSeq) status.clear();
                          return {};
                        },
                        [&](typingClearMsg& m) -> Cmd {
                          if (m.seq == typingSeq) conv.setTyping("");
                          return {};
                        },
                        [&](logoutDoneMsg&) -> Cmd {
                          loggedOut = true;
                          return Cmd::quit();
                        },
                        [&](wsEventMsg& m) -> Cmd { return onEvent(m); },
                        [&](linkFailedMsg& m) -> Cmd {
                          return setStatus("Не удалось открыть ссылку: " + text::clip(m.url, 60));
                        },
                        [&](copyFailedMsg& m) -> Cmd {
                          return setStatus("⚠ Не удалось скопировать текст: " + m.why);
                        },
                        [&](readDueMsg& m) -> Cmd {
                          const auto due = readDue_.find(m.cid);
                          if (due == readDue_.end()) return {};
                          const bool again = due->second;
                          readDue_.erase(due);
                          return again ? markReadSoon(m.cid) : Cmd();
                        },
                        [&](term::FocusMsg& m) -> Cmd {
                          terminalFocused_ = m.focused;
                          return markReadIfReading();
                        },
                        [&](term::SuspendMsg&) -> Cmd { return suspend(); },
                        [&](term::ResumeMsg&) -> Cmd {
                          // The stop may have lasted hours: what is shown is brought up to
                          // date once.
                          hooks.reconnectLive();
                          return reloadSoon();
                        },
                    },
                    msg);
}

}  // namespace nemta::tui
