// What the service's answers, the live events and the timers do to the
// screen.
#include <algorithm>

#include "style/symbols.hpp"
#include "tui/model.hpp"
#include "tui/root.hpp"

namespace nemta::tui::root {
namespace {

using namespace std::chrono_literals;

void stopTyping(model& m) {
  m.conv.setTyping("");
  m.traffic.typingUID.clear();
  ++m.traffic.typingSeq;  // its timer has nothing left to clear
}

// The service's read mark, at most once a second a chat; a mark asked for
// within the second goes when it is over.
Cmd markReadSoon(model& m, const std::string& cid) {
  if (const auto due = m.traffic.loads.readDue.find(cid); due != m.traffic.loads.readDue.end()) {
    due->second = true;
    return {};
  }
  m.traffic.loads.readDue.emplace(cid, false);
  return Cmd::batch(
      {Cmd::perform(MarkRead{cid}), Cmd::tick(1s, [cid](auto) { return Msg(readDueMsg{cid}); })});
}

// The open chat's messages after `lastBefore` that name the user, from
// others, while it is not being read: its next rise is a mention.
void notePageMentions(model& m, const std::string& lastBefore) {
  const std::string& cid = m.conv.chatID();
  if (lastBefore.empty() || m.reading(cid)) return;  // the first page is no news
  const std::optional<std::size_t> last = m.conv.history().indexOf(lastBefore);
  if (!last) return;
  const User& me = m.session.me.User;
  const auto& msgs = m.conv.messages();
  for (std::size_t i = *last + 1; i < msgs.size(); ++i) {
    const Message& msg = msgs[i];
    if (msg.Mine || msg.SenderID == me.ID) continue;
    if (namesMe(msg.Text, me.Username, me.Name, m.conv.head().IsGroup)) {
      m.traffic.pageMentions.emplace(cid);
      m.list.markMentioned(cid);
      return;
    }
  }
}

// A latest page of the open chat into its history.
Cmd takePage(model& m, msgsMsg msg) {
  if (msg.cid != m.conv.chatID()) return {};
  m.traffic.loads.page.answered(msg.seq);
  Cmd next = pumpLoads(m);
  if (!m.traffic.loads.page.takes(msg.seq)) return next;
  // A check that failed is asked again later, without a word.
  if (msg.err && msg.check && !isNeedLogin(*msg.err)) return next;
  if (msg.err) {
    m.conv.pageFailed(m.session.now());
    return Cmd::batch({std::move(next), onError(m, *msg.err)});
  }
  if (!msg.resp) return next;
  const std::string lastBefore = m.conv.messages().empty() ? "" : m.conv.messages().back().ID;
  m.conv.takePage(std::move(*msg.resp), m.session.now());
  // A sender's typing line ends with the message it was about.
  if (!m.traffic.typingUID.empty() && !m.conv.typing().empty()) {
    const std::optional<std::size_t> last = m.conv.history().indexOf(lastBefore);
    const auto& msgs = m.conv.messages();
    for (std::size_t i = last ? *last + 1 : 0; i < msgs.size(); ++i) {
      if (msgs[i].SenderID == m.traffic.typingUID) {
        stopTyping(m);
        break;
      }
    }
  }
  showPending(m);
  notePageMentions(m, lastBefore);
  next = Cmd::batch({Cmd::perform(ReturnMemory{}), std::move(next), apply(m, m.conv.seekGoesOn())});
  if (m.list.markRead(msg.cid)) return Cmd::batch({std::move(next), markReadSoon(m, msg.cid)});
  return next;
}

}  // namespace

Cmd onError(model& m, const Error& err) {
  if (isNeedLogin(err)) {
    m.session.authLost = true;
    return Cmd::quit();
  }
  Cmd check = m.session.online && isNoAnswer(err) ? Cmd::perform(CheckLive{}) : Cmd();
  return Cmd::batch({std::move(check), m.setStatus("⚠ " + err.text())});
}

Cmd onChats(model& m, chatsMsg msg) {
  m.traffic.loads.list.answered(msg.seq);
  // What was asked meanwhile goes now; an answer older than the one shown
  // is dropped.
  Cmd next = pumpLoads(m);
  if (!m.traffic.loads.list.takes(msg.seq)) return next;
  if (msg.err) return Cmd::batch({std::move(next), onError(m, *msg.err)});
  // The stored copy is no list the service gave: the first live one
  // notifies nothing either.
  const bool first = !m.list.loaded() || m.session.copyShown;
  m.session.copyShown = false;
  const std::vector<std::size_t> rose = m.list.replace(std::move(msg.list));
  const PackedChats& chats = m.list.chats();
  const User& me = m.session.me.User;
  std::vector<Cmd> bells;
  for (const std::size_t i : rose) {
    const std::string_view cid = chats.id(i);
    const std::string_view preview = chats.preview(i);
    // Read from the preview, or from the open chat's page that came first.
    bool mention = namesMe(preview, me.Username, me.Name, chats.isGroup(i));
    if (const auto seen = m.traffic.pageMentions.find(cid); seen != m.traffic.pageMentions.end()) {
      mention = true;
      m.traffic.pageMentions.erase(seen);
    }
    if (mention) m.list.markMentioned(cid);
    if (first) continue;
    const auto set = m.list.levels().find(cid);
    AlertFacts facts;
    facts.set = set != m.list.levels().end() ? std::optional(set->second) : std::nullopt;
    facts.muted = chats.muted(i);
    facts.mention = mention;
    facts.reading = m.reading(cid);
    std::string title(chats.title(i));
    if (mention) title += " — упоминание";
    bells.push_back(alert(m, facts, std::move(title),
                          preview.empty() ? "Новое сообщение" : std::string(preview)));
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

Cmd onMsgs(model& m, msgsMsg msg) {
  // Any chat's page settles its sends, before it is merged or dropped.
  Cmd settled = settleSends(m, msg);
  return Cmd::batch({std::move(settled), takePage(m, std::move(msg))});
}

Cmd markReadIfReading(model& m) {
  if (!m.reading(m.conv.chatID()) || !m.list.markRead(m.conv.chatID())) return {};
  return markReadSoon(m, m.conv.chatID());
}

Cmd onOlder(model& m, olderMsg msg) {
  // Only the visit that asked takes the answer.
  if (!m.conv.awaitsOlder(msg.cid, msg.visit)) return {};
  // A page of 60 frees too little to be worth giving back.
  Cmd next = apply(m, m.conv.olderCame(msg.err ? nullptr : std::move(msg.resp), m.session.now()));
  if (!msg.err) return next;
  return Cmd::batch({std::move(next), onError(m, *msg.err)});
}

Cmd onStored(model& m, storedMsg msg) {
  // Only while the visit that asked has no page from the service yet.
  if (!msg.resp || msg.cid != m.conv.chatID() || msg.visit != m.conv.visit() ||
      m.conv.history().started()) {
    return {};
  }
  m.conv.takePage(std::move(*msg.resp), m.session.now());
  return apply(m, m.conv.seekGoesOn());
}

Cmd onMe(model& m, meMsg msg) {
  if (msg.err) {
    if (isNeedLogin(*msg.err)) return onError(m, *msg.err);
    // Kept while the service cannot be reached, under what else is said.
    m.session.unreachable = true;
    if (m.status.text.empty()) m.status.text = StatusLine::kOffline;
    return {};
  }
  if (!msg.me || !m.session.awaitingMe) return {};
  m.session.awaitingMe = false;
  m.session.unreachable = false;
  m.conv.setOffline(false);
  if (m.status.text == StatusLine::kOffline) m.status.text.clear();
  // What was asked meanwhile goes now.
  return reloadSoon(m);
}

Cmd onFound(model& m, foundMsg msg) {
  m.frame.held = false;
  std::optional<FindStored> next = m.list.takeFound(std::move(msg));
  return next ? askEffect(m, std::move(*next)) : Cmd();
}

Cmd pumpLoads(model& m) {
  // Nothing goes before the service has said who is signed in.
  if (m.session.awaitingMe) return {};
  LoadPlan& p = m.traffic.loads;
  Cmd list = pumpLoad(p.list, p.listTimer, LoadKind::kList, m.session.clock(),
                      [](std::uint64_t seq) { return Cmd::perform(LoadChats{seq}); });
  if (m.conv.chatID().empty()) return list;
  Cmd page =
      pumpLoad(p.page, p.pageTimer, LoadKind::kPage, m.session.clock(), [&m](std::uint64_t seq) {
        return Cmd::perform(LoadMsgs{m.conv.chatID(), seq, ++m.traffic.pagesAsked});
      });
  return Cmd::batch({std::move(list), std::move(page)});
}

Cmd retryFailedPage(model& m) {
  if (!m.conv.loadFailed()) return {};
  m.traffic.loads.page.ask(m.session.clock(), true);
  return pumpLoads(m);
}

Cmd onEvent(model& m, const wsEventMsg& ev) {
  if (ev.Type == "typing") {
    if (ev.CID != m.conv.chatID() || ev.UID == m.session.me.User.ID) return {};
    m.traffic.typingUID = ev.UID;
    m.conv.setTyping((ev.Name.empty() ? std::string("Собеседник") : ev.Name) + " печатает…");
    const std::int64_t seq = ++m.traffic.typingSeq;
    return Cmd::tick(5s, [seq](auto) { return Msg(typingClearMsg{seq}); });
  }
  if (ev.Type == "message") {
    if (ev.CID == m.conv.chatID() && !ev.UID.empty() && ev.UID == m.traffic.typingUID)
      stopTyping(m);
    m.traffic.loads.list.ask(m.session.clock());
    if (!m.conv.chatID().empty() && ev.CID == m.conv.chatID())
      m.traffic.loads.page.ask(m.session.clock());
    return pumpLoads(m);
  }
  if (ev.Type == "call") {
    AlertFacts call;
    call.call = true;
    Cmd raised =
        alert(m, call, "Nemta", "Входящий звонок — ответить можно в приложении или на сайте");
    return Cmd::batch(
        {std::move(raised), m.setStatus(std::string(style::symbol(style::Symbol::kCall)) +
                                        " Звонок — ответить можно в приложении или на сайте")});
  }
  return {};
}

Cmd onPollTick(model& m) {
  // Past midnight the open history's day lines move on a day.
  if (!m.conv.chatID().empty() && m.conv.laidOutBefore(m.session.now())) m.renderMsgs(false);
  std::vector<Cmd> cmds{pollTick(), checkUndecided(m)};
  if (!m.session.online) {
    cmds.push_back(reloadSoon(m));
  } else {
    cmds.push_back(retryFailedPage(m));
  }
  return Cmd::batch(std::move(cmds));
}

Cmd onLoadDue(model& m, const loadDueMsg& msg) {
  LoadPlan& loads = m.traffic.loads;
  auto& timer = msg.kind == LoadKind::kList ? loads.listTimer : loads.pageTimer;
  if (timer == msg.at) timer.reset();
  return pumpLoads(m);
}

Cmd onReadDue(model& m, const readDueMsg& msg) {
  auto& due = m.traffic.loads.readDue;
  const auto at = due.find(msg.cid);
  if (at == due.end()) return {};
  const bool again = at->second;
  due.erase(at);
  return again ? markReadSoon(m, msg.cid) : Cmd();
}

}  // namespace nemta::tui::root
