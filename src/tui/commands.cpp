// The commands that call the service, and the timers that start the loads
// when their gates say.
#include <chrono>

#include "tui/model.hpp"

namespace nemta::tui {
namespace {

using namespace std::chrono_literals;

// A page of chat `msg.cid` into `msg`: the latest, or the one before `before`.
template <class PageMsg>
Msg fetchPage(const Service& s, PageMsg msg, const std::string& before) {
  if (auto r = s.messages(msg.cid, before)) {
    msg.resp = std::make_shared<MessagesResp>(std::move(*r));
  } else {
    msg.err = r.error();
  }
  return msg;
}

}  // namespace

template <class Work>
Cmd model::call(std::string label, Work work) const {
  return Cmd::work([service = service, work = std::move(work)] { return work(*service); },
                   std::move(label));
}

Cmd model::loadChats(std::uint64_t seq) const {
  return call("loadChats", [seq](const Service& s) -> std::optional<Msg> {
    chatsMsg msg;
    msg.seq = seq;
    if (auto r = s.chats()) {
      msg.chats = std::move(*r);
    } else {
      msg.err = r.error();
    }
    return msg;
  });
}

Cmd model::loadMsgs(const std::string& id, std::uint64_t seq) const {
  return call("loadMsgs:" + id, [id, seq](const Service& s) -> std::optional<Msg> {
    return fetchPage(s, msgsMsg{id, nullptr, std::nullopt, seq}, "");
  });
}

Cmd model::reloadSoon() {
  listLoads_.ask(clock(), true);
  if (!conv.chatID().empty()) pageLoads_.ask(clock(), true);
  return pumpLoads();
}

Cmd model::pumpLoads() {
  Cmd list = pumpLoad(listLoads_, listTimer_, LoadKind::kList,
                      [this](std::uint64_t seq) { return loadChats(seq); });
  if (conv.chatID().empty()) return list;
  Cmd page = pumpLoad(pageLoads_, pageTimer_, LoadKind::kPage,
                      [this](std::uint64_t seq) { return loadMsgs(conv.chatID(), seq); });
  return Cmd::batch({std::move(list), std::move(page)});
}

Cmd model::pumpLoad(LoadGate& gate, std::optional<LoadGate::Time>& timer, LoadKind kind,
                    const std::function<Cmd(std::uint64_t)>& load) {
  const std::optional<LoadGate::Time> due = gate.due();
  if (!due) return {};
  const LoadGate::Time t = clock();
  if (*due <= t) return load(gate.start(t));
  // One timer a kind: a later due time is checked when it fires.
  if (timer && *timer <= *due) return {};
  timer = *due;
  return Cmd::tick(
      std::chrono::ceil<std::chrono::milliseconds>(*due - t),
      [kind, at = *due](auto) {
        return Msg(loadDueMsg{kind, at});
      },
      kind == LoadKind::kList ? "listDue" : "pageDue");
}

Cmd model::loadOlder(const std::string& id, std::uint64_t visit, const std::string& before) const {
  return call("loadOlder:" + id + "|" + before,
              [id, visit, before](const Service& s) -> std::optional<Msg> {
                return fetchPage(s, olderMsg{id, visit, nullptr, std::nullopt}, before);
              });
}

Cmd model::pollTick() const {
  return Cmd::tick(
      20s, [](auto) { return Msg(pollTickMsg{}); }, "pollTick");
}

Cmd model::sendCmd(const std::string& cid, const std::string& text, const std::string& reply,
                   std::optional<Message> replyTo) const {
  return call("send:" + cid + "|" + text + "|" + reply,
              [cid, text, reply, replyTo](const Service& s) -> std::optional<Msg> {
                sentMsg msg;
                if (auto r = s.send(cid, text, reply); !r) msg.err = r.error();
                msg.cid = cid;
                msg.sent = {text, replyTo};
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

}  // namespace nemta::tui
