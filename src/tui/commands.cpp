#include "tui/commands.hpp"

#include <chrono>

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

// Work that asks the service, on a worker thread.
template <class Work>
Cmd call(ServiceRef service, std::string label, Work work) {
  return Cmd::work(
      [service = std::move(service), work = std::move(work)] { return work(*service); },
      std::move(label));
}

}  // namespace

Cmd loadChats(ServiceRef service, std::uint64_t seq) {
  return call(std::move(service), "loadChats", [seq](const Service& s) -> std::optional<Msg> {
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

Cmd loadMsgs(ServiceRef service, const std::string& id, std::uint64_t seq, std::uint64_t asked,
             bool check) {
  return call(std::move(service), (check ? "checkSent:" : "loadMsgs:") + id,
              [id, seq, asked, check](const Service& s) -> std::optional<Msg> {
                return fetchPage(s, msgsMsg{id, nullptr, std::nullopt, seq, asked, check}, "");
              });
}

Cmd pumpLoad(LoadGate& gate, std::optional<LoadGate::Time>& timer, LoadKind kind, LoadGate::Time t,
             const std::function<Cmd(std::uint64_t)>& load) {
  const std::optional<LoadGate::Time> due = gate.due();
  if (!due) return {};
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

Cmd loadOlder(ServiceRef service, const std::string& id, std::uint64_t visit,
              const std::string& before) {
  return call(std::move(service), "loadOlder:" + id + "|" + before,
              [id, visit, before](const Service& s) -> std::optional<Msg> {
                return fetchPage(s, olderMsg{id, visit, nullptr, std::nullopt}, before);
              });
}

Cmd pollTick() {
  return Cmd::tick(
      20s, [](auto) { return Msg(pollTickMsg{}); }, "pollTick");
}

Cmd sendCmd(ServiceRef service, const std::string& cid, const std::string& text,
            const std::string& reply, std::optional<Message> replyTo, std::uint64_t id) {
  return call(std::move(service), "send:" + cid + "|" + text + "|" + reply,
              [cid, text, reply, replyTo, id](const Service& s) -> std::optional<Msg> {
                sentMsg msg;
                if (auto r = s.send(cid, text, reply); !r) msg.err = r.error();
                msg.cid = cid;
                msg.sent = {text, replyTo};
                msg.id = id;
                return msg;
              });
}

Cmd markReadCmd(ServiceRef service, const std::string& cid) {
  return call(std::move(service), "markRead:" + cid, [cid](const Service& s) -> std::optional<Msg> {
    s.markRead(cid);
    return std::nullopt;
  });
}

Cmd logoutCmd(ServiceRef service) {
  return call(std::move(service), "logout", [](const Service& s) -> std::optional<Msg> {
    s.logout();
    return logoutDoneMsg{};
  });
}

}  // namespace nemta::tui
