// The model: Init, Update and the helpers they share.
#include "tui/model.hpp"

#include <algorithm>
#include <ctime>

#include "style/symbols.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"
#include "tui/editor.hpp"
#include "tui/events.hpp"
#include "tui/find.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

using namespace std::chrono_literals;

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

std::unique_ptr<model> newModel(Me me, bool notify, Drafts drafts, KeyFacts keys) {
  auto m = std::make_unique<model>();
  m->me = std::move(me);
  m->keys = keys;
  m->conv.setMe(m->me.User.ID);
  m->notify = notify;
  m->drafts_.take(std::move(drafts));
  m->now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  m->clock = [] { return LoadGate::Clock::now(); };
  return m;
}

Cmd model::Init() {
  // The text input's blink command would be the third: ours does not blink.
  return Cmd::batch({reloadSoon(), pollTick()});
}

void model::dropStatus() {
  if (status != kSigningOut) status.clear();
}

Cmd model::setStatus(std::string text) {
  status = std::move(text);
  const std::int64_t seq = ++statusSeq;
  return Cmd::tick(4s, [seq](auto) { return Msg(statusClearMsg{seq}); });
}

void model::setMode(Mode next) {
  if (next.focus == Focus::kField && !next.finding) {
    conv.field().focus();
  } else {
    conv.field().blur();
  }
  Finder& finder = conv.finder();
  if (next.finding) {
    finder.field().focus();
  } else {
    finder.field().blur();
  }
  // The find line stays while the messages have the keys, to go on with
  // n and N; anywhere else the message field comes back.
  const bool hideFinder = finder.shown() && !next.finding && next.focus != Focus::kMessages;
  if (hideFinder) finder.hide();
  list.setSearching(next.searching);
  conv.showSelection(next.focus == Focus::kMessages);
  mode_ = next;
}

void model::focusOn(Focus focus) {
  Mode next = mode_;
  next.focus = focus;
  next.finding = false;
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

Shape model::shape() const {
  // The find line, in the field's place, is one row.
  const int fieldRows = conv.finder().shown() ? 1 : conv.field().rowsShown();
  return {!conv.chatID().empty(), list.searchShown(), conv.replyTo().has_value(), fieldRows};
}

Layout model::screenLayout() const {
  return tui::screenLayout(w, h, shape());
}

void model::settleLayout() {
  const Placed now{w, h, shape(), conv.visit()};
  if (placed_ == now) return;
  placed_ = now;
  const Layout l = screenLayout();
  list.place(l.list);
  conv.resize(l.history, this->now());
}

void model::Events::setDraft(model& m, const std::string& cid, Draft draft) {
  const std::optional<Chat> chat = m.list.byID(cid);
  if (m.drafts_.set(cid, std::move(draft), chat ? std::string_view(chat->Draft) : "")) {
    m.draftsChanged_ = true;
  }
}

Cmd model::suspend() {
  // Saved before the stop: a stopped job is often never continued.
  keepDraft();
  return Cmd::batch({Cmd::perform(FinishWrites{}), Cmd::suspend()});
}

void model::keepDraft() {
  if (conv.chatID().empty()) return;
  Events::setDraft(*this, conv.chatID(), {std::string(conv.field().value()), conv.replyTo()});
}

Cmd model::openChat(const std::string& id, Focus then) {
  if (id.empty()) return {};
  const bool another = id != conv.chatID();
  if (another) keepDraft();
  // A status about the chat left ("Текст: …") is not about this one.
  if (another) dropStatus();
  const std::optional<Chat> chat = list.byID(id);
  conv.open(id, chat ? &*chat : nullptr);
  if (another) {
    // Never the last chat's text.
    const Draft draft = drafts_.forField(id, chat ? std::string_view(chat->Draft) : "");
    conv.field().setValueWhole(draft.Text);
    if (draft.Reply) conv.replyTo(*draft.Reply);
  }
  focusOn(then);
  if (another) Events::showPending(*this, true);
  // What was asked for the chat before is no longer waited for.
  loads_.page.forget();
  loads_.pageTimer.reset();
  loads_.page.ask(clock(), true);
  return Events::pumpLoads(*this);
}

void model::closeChat() {
  keepDraft();
  focusOn(Focus::kList);
  conv.close(!twoPane());
}

Cmd model::Events::onError(model& m, const Error& err) {
  if (isNeedLogin(err)) {
    m.authLost = true;
    return Cmd::quit();
  }
  Cmd check = m.online && isNoAnswer(err) ? Cmd::perform(CheckLive{}) : Cmd();
  return Cmd::batch({std::move(check), m.setStatus("⚠ " + err.text())});
}

Cmd model::Events::onChats(model& m, chatsMsg msg) {
  m.loads_.list.answered(msg.seq);
  // What was asked meanwhile goes m.now; an answer older than the one shown
  // is dropped.
  Cmd next = pumpLoads(m);
  if (!m.loads_.list.takes(msg.seq)) return next;
  if (msg.err) return Cmd::batch({std::move(next), onError(m, *msg.err)});
  const bool first = !m.list.loaded();
  const std::vector<std::int64_t> before = m.list.replace(std::move(msg.chats));
  const PackedChats& chats = m.list.chats();
  std::vector<Cmd> bells;
  for (std::size_t i = 0; i < chats.size(); ++i) {
    if (!first && m.notify && !chats.muted(i) && chats.unread(i) > before[i] &&
        !m.reading(chats.id(i))) {
      const std::string_view preview = chats.preview(i);
      bells.push_back(
          Cmd::perform(Notify{std::string(chats.title(i)),
                              preview.empty() ? "Новое сообщение" : std::string(preview)}));
      bells.push_back(Cmd::perform(Bell{}));
    }
  }
  // The old list and the body it came from went back just now.
  bells.push_back(Cmd::perform(ReturnMemory{}));
  m.conv.listArrived();
  if (!m.conv.chatID().empty()) {
    if (const std::optional<Chat> c = m.list.byID(m.conv.chatID())) m.conv.retitle(c->Title);
  }
  // What came while the chat is being read has been read.
  bells.push_back(markReadIfReading(m));
  bells.push_back(std::move(next));
  return Cmd::batch(std::move(bells));
}

Cmd model::Events::onMsgs(model& m, msgsMsg msg) {
  // Any chat's page settles its sends, before it is merged or dropped.
  Cmd settled = settleSends(m, msg);
  return Cmd::batch({std::move(settled), takePage(m, std::move(msg))});
}

Cmd model::Events::takePage(model& m, msgsMsg msg) {
  if (msg.cid != m.conv.chatID()) return {};
  m.loads_.page.answered(msg.seq);
  Cmd next = pumpLoads(m);
  if (!m.loads_.page.takes(msg.seq)) return next;
  // A check that failed is asked again later, without a word.
  if (msg.err && msg.check && !isNeedLogin(*msg.err)) return next;
  if (msg.err) {
    m.conv.pageFailed(m.now());
    return Cmd::batch({std::move(next), onError(m, *msg.err)});
  }
  if (!msg.resp) return next;
  const std::string lastBefore = m.conv.messages().empty() ? "" : m.conv.messages().back().ID;
  m.conv.takePage(std::move(*msg.resp), m.now());
  // A sender's typing line ends with the message it was about.
  if (!m.typingUID_.empty() && !m.conv.typing().empty()) {
    const std::optional<std::size_t> last = m.conv.history().indexOf(lastBefore);
    const auto& msgs = m.conv.messages();
    for (std::size_t i = last ? *last + 1 : 0; i < msgs.size(); ++i) {
      if (msgs[i].SenderID == m.typingUID_) {
        stopTyping(m);
        break;
      }
    }
  }
  showPending(m);
  next = Cmd::batch({Cmd::perform(ReturnMemory{}), std::move(next)});
  if (m.list.markRead(msg.cid)) return Cmd::batch({std::move(next), markReadSoon(m, msg.cid)});
  return next;
}

bool model::reading(std::string_view cid) const {
  return !cid.empty() && cid == conv.chatID() && mode_.focus != Focus::kList && terminalFocused_;
}

Cmd model::Events::markReadIfReading(model& m) {
  if (!m.reading(m.conv.chatID()) || !m.list.markRead(m.conv.chatID())) return {};
  return markReadSoon(m, m.conv.chatID());
}

Cmd model::Events::markReadSoon(model& m, const std::string& cid) {
  if (const auto due = m.loads_.readDue.find(cid); due != m.loads_.readDue.end()) {
    due->second = true;
    return {};
  }
  m.loads_.readDue.emplace(cid, false);
  return Cmd::batch(
      {Cmd::perform(MarkRead{cid}), Cmd::tick(1s, [cid](auto) { return Msg(readDueMsg{cid}); })});
}

Cmd model::Events::onOlder(model& m, olderMsg msg) {
  // Only the visit that asked takes the answer.
  if (msg.cid != m.conv.chatID() || msg.visit != m.conv.visit() || !m.conv.loadingOlder())
    return {};
  if (msg.err || !msg.resp) {
    m.conv.olderFailed();
    if (m.conv.finder().takeAsked()) m.conv.finder().setLoading(false);
    return msg.err ? onError(m, *msg.err) : Cmd();
  }
  // A page of 60 frees too little to be worth giving back.
  const std::size_t before = m.conv.messages().size();
  const bool moved = m.conv.takeOlder(std::move(*msg.resp), m.now());
  if (m.conv.finder().takeAsked()) {
    m.pendingUp_ = 0;
    if (!m.conv.finder().loading()) return {};  // the search was stopped
    const std::size_t added = m.conv.messages().size() - std::min(before, m.conv.messages().size());
    return Find::searchOlder(m, static_cast<int>(added) - 1);
  }
  // Then on as the key asked, onto what came.
  if (moved && m.mode_.focus == Focus::kMessages) {
    m.conv.moveSelection(-1);
  } else if (moved) {
    m.conv.scrollBy(m.pendingUp_);
  }
  m.pendingUp_ = 0;
  return {};
}

Cmd model::Events::loadOlderIfAtTop(model& m, int up) {
  if (!m.conv.canLoadOlder()) return {};
  m.pendingUp_ = up;
  const std::string before = m.conv.startLoadingOlder();
  return Cmd::perform(LoadOlder{m.conv.chatID(), m.conv.visit(), before});
}

Cmd model::reloadSoon() {
  loads_.list.ask(clock(), true);
  if (!conv.chatID().empty()) loads_.page.ask(clock(), true);
  return Events::pumpLoads(*this);
}

Cmd model::Events::pumpLoads(model& m) {
  LoadPlan& p = m.loads_;
  Cmd list = pumpLoad(p.list, p.listTimer, LoadKind::kList, m.clock(),
                      [](std::uint64_t seq) { return Cmd::perform(LoadChats{seq}); });
  if (m.conv.chatID().empty()) return list;
  Cmd page = pumpLoad(p.page, p.pageTimer, LoadKind::kPage, m.clock(), [&m](std::uint64_t seq) {
    return Cmd::perform(LoadMsgs{m.conv.chatID(), seq, ++m.pagesAsked_});
  });
  return Cmd::batch({std::move(list), std::move(page)});
}

void model::Events::stopTyping(model& m) {
  m.conv.setTyping("");
  m.typingUID_.clear();
  ++m.typingSeq_;  // its timer has nothing left to clear
}

Cmd model::Events::retryFailedPage(model& m) {
  if (!m.conv.loadFailed()) return {};
  m.loads_.page.ask(m.clock(), true);
  return pumpLoads(m);
}

Cmd model::Events::onEvent(model& m, const wsEventMsg& ev) {
  if (ev.Type == "typing") {
    if (ev.CID != m.conv.chatID() || ev.UID == m.me.User.ID) return {};
    m.typingUID_ = ev.UID;
    m.conv.setTyping((ev.Name.empty() ? std::string("Собеседник") : ev.Name) + " печатает…");
    const std::int64_t seq = ++m.typingSeq_;
    return Cmd::tick(5s, [seq](auto) { return Msg(typingClearMsg{seq}); });
  }
  if (ev.Type == "message") {
    if (ev.CID == m.conv.chatID() && !ev.UID.empty() && ev.UID == m.typingUID_) stopTyping(m);
    m.loads_.list.ask(m.clock());
    if (!m.conv.chatID().empty() && ev.CID == m.conv.chatID()) m.loads_.page.ask(m.clock());
    return pumpLoads(m);
  }
  if (ev.Type == "call") {
    Cmd raised = m.notify
                     ? Cmd::perform(Notify{
                           "Nemta", "Входящий звонок — ответить можно в приложении или на сайте"})
                     : Cmd();
    return Cmd::batch(
        {std::move(raised), m.setStatus(std::string(style::symbol(style::Symbol::kCall)) +
                                        " Звонок — ответить можно в приложении или на сайте")});
  }
  return {};
}

Cmd model::Events::onPollTick(model& m) {
  // Past midnight the open history's day lines move on a day.
  if (!m.conv.chatID().empty() && m.conv.laidOutBefore(m.now())) m.renderMsgs(false);
  std::vector<Cmd> cmds{pollTick(), checkUndecided(m)};
  if (!m.online) {
    cmds.push_back(m.reloadSoon());
  } else {
    cmds.push_back(retryFailedPage(m));
  }
  return Cmd::batch(std::move(cmds));
}

Cmd model::Update(Msg msg) {
  const auto* event = std::get_if<wsEventMsg>(&msg);
  const bool quiet = std::holds_alternative<loadDueMsg>(msg) ||
                     std::holds_alternative<readDueMsg>(msg) ||
                     (event != nullptr && event->Type == "message");
  if (!quiet) viewDirty_ = true;
  Cmd cmd = std::visit(
      Overload{
          [&](term::WindowSizeMsg& m) -> Cmd {
            w = m.width;
            h = m.height;
            return {};
          },
          [&](term::KeyMsg& m) -> Cmd { return key(m); },
          [&](term::MouseMsg& m) -> Cmd { return mouse(m); },
          [&](wsStateMsg& m) -> Cmd {
            online = m.online;
            if (!online) return {};
            return Cmd::batch({Events::checkUndecided(*this), Events::retryFailedPage(*this)});
          },
          [&](chatsMsg& m) -> Cmd { return Events::onChats(*this, std::move(m)); },
          [&](msgsMsg& m) -> Cmd { return Events::onMsgs(*this, std::move(m)); },
          [&](olderMsg& m) -> Cmd { return Events::onOlder(*this, std::move(m)); },
          [&](sentMsg& m) -> Cmd { return Events::onSent(*this, m); },
          [&](pollTickMsg&) -> Cmd { return Events::onPollTick(*this); },
          [&](loadDueMsg& m) -> Cmd {
            auto& timer = m.kind == LoadKind::kList ? loads_.listTimer : loads_.pageTimer;
            if (timer == m.at) timer.reset();
            return Events::pumpLoads(*this);
          },
          [&](statusClearMsg& m) -> Cmd {
            if (m.seq == statusSeq) status.clear();
            return {};
          },
          [&](typingClearMsg& m) -> Cmd {
            if (m.seq == typingSeq_) conv.setTyping("");
            return {};
          },
          [&](logoutDoneMsg&) -> Cmd {
            loggedOut = true;
            return Cmd::quit();
          },
          [&](wsEventMsg& m) -> Cmd { return Events::onEvent(*this, m); },
          [&](linkFailedMsg& m) -> Cmd {
            return setStatus("Не удалось открыть ссылку: " + text::clip(m.url, 60));
          },
          [&](copyFailedMsg& m) -> Cmd {
            return setStatus("⚠ Не удалось скопировать текст: " + m.why);
          },
          [&](editedMsg& m) -> Cmd { return takeEdited(*this, m); },
          [&](readDueMsg& m) -> Cmd {
            const auto due = loads_.readDue.find(m.cid);
            if (due == loads_.readDue.end()) return {};
            const bool again = due->second;
            loads_.readDue.erase(due);
            return again ? Events::markReadSoon(*this, m.cid) : Cmd();
          },
          [&](term::FocusMsg& m) -> Cmd {
            terminalFocused_ = m.focused;
            return Events::markReadIfReading(*this);
          },
          [&](term::SuspendMsg&) -> Cmd { return suspend(); },
          [&](term::ResumeMsg&) -> Cmd {
            // The stop may have lasted hours: what is shown is brought up to
            // date once.
            return Cmd::batch(
                {Cmd::perform(ReconnectLive{}), reloadSoon(), Events::checkUndecided(*this)});
          },
      },
      msg);
  settleLayout();
  if (!draftsChanged_) return cmd;
  // Handed over first: before a stop or the end that the command may ask.
  draftsChanged_ = false;
  return Cmd::batch({Cmd::perform(SaveDrafts{drafts_.own()}), std::move(cmd)});
}

}  // namespace nemta::tui
