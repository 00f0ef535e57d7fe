// Sending: the outbox's sends started one a chat at a time, their outcomes,
// the pages that settle them and the texts that come back when they fail.
#include <map>
#include <string>
#include <vector>

#include "text/plural.hpp"
#include "tui/model.hpp"
#include "tui/root.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace root {
namespace {

// Why a send whose answer was lost comes back: a page asked for after it
// does not hold it.
const Error& notArrived() {
  static const Error err("сообщение не дошло до сервера");
  return err;
}

const char* markOf(PendingSend::State state) {
  switch (state) {
    case PendingSend::State::kWaiting:
    case PendingSend::State::kSending:
      return "· отправляется…";
    case PendingSend::State::kUnconfirmed:
      return "· не подтверждено";
    case PendingSend::State::kSent:
      return "· отправлено";
  }
  return "";
}

// The chat's next send, when nothing ahead of it is unsettled.
Cmd startSends(model& m, const std::string& cid);
// Texts that did not go, in order, back in front of what the field (or
// the chat's draft) holds now, and the status that says so; or the same
// without a word.

Cmd giveBack(model& m, const std::string& cid, std::vector<Draft> unsent, const Error& why);
void restore(model& m, const std::string& cid, std::vector<Draft> unsent);

}  // namespace

Cmd queueSend(model& m, Draft draft) {
  const std::string cid = m.conv.chatID();
  m.traffic.outbox.add(cid, std::move(draft));
  Cmd start = startSends(m, cid);
  showPending(m, true);
  return start;
}

Cmd onSent(model& m, const sentMsg& msg) {
  if (!msg.err) {
    m.traffic.outbox.sent(msg.id, m.traffic.pagesAsked);
    showPending(m);
    // (No chat open any more, closed in the single pane: the list alone.)
    return Cmd::batch({startSends(m, msg.cid), reloadSoon(m)});
  }
  Cmd check = m.session.online && isNoAnswer(*msg.err) ? Cmd::perform(CheckLive{}) : Cmd();
  if (isAnswerLost(*msg.err)) {
    // The service may hold it: never sent again by itself; a page says.
    m.traffic.outbox.lost(msg.id, m.traffic.pagesAsked);
    showPending(m);
    return Cmd::batch({std::move(check), checkUndecided(m)});
  }
  return Cmd::batch(
      {std::move(check), giveBack(m, msg.cid, m.traffic.outbox.fail(msg.id), *msg.err)});
}

Cmd settleSends(model& m, const msgsMsg& msg) {
  if (msg.check) m.traffic.checking.erase(msg.cid);
  if (!msg.resp || m.traffic.outbox.empty()) return {};
  Outbox::PageOutcome out =
      m.traffic.outbox.takePage(msg.cid, msg.resp->Messages, m.session.me.User.ID, msg.asked);
  if (!out.changed) return {};
  showPending(m);
  Cmd back = out.failed.empty() ? Cmd() : giveBack(m, msg.cid, std::move(out.failed), notArrived());
  return Cmd::batch({std::move(back), startSends(m, msg.cid)});
}

Cmd checkUndecided(model& m) {
  std::vector<Cmd> checks;
  for (const std::string& cid : m.traffic.outbox.undecided()) {
    if (!m.traffic.checking.insert(cid).second) continue;
    checks.push_back(Cmd::perform(LoadMsgs{cid, 0, ++m.traffic.pagesAsked, true}));
  }
  return Cmd::batch(std::move(checks));
}

void showPending(model& m, bool toBottom) {
  std::vector<HistoryLines::Pending> shown;
  for (const PendingSend* s : m.traffic.outbox.of(m.conv.chatID())) {
    Message msg;
    msg.ID = "pending:" + std::to_string(s->id);
    msg.SenderID = m.session.me.User.ID;
    msg.Mine = true;
    msg.Text = s->draft.Text;
    msg.TS = s->startedAt != 0 ? s->startedAt : m.session.now();
    if (s->draft.Reply) {
      const Message& r = *s->draft.Reply;
      msg.Reply = Reply{r.ID, r.SenderID, r.Text, r.Kind, {}};
    }
    shown.push_back({std::move(msg), markOf(s->state)});
  }
  m.conv.setPending(std::move(shown), m.session.now(), toBottom);
}

namespace {

Cmd startSends(model& m, const std::string& cid) {
  const PendingSend* next = m.traffic.outbox.startNext(cid, m.session.now());
  if (next == nullptr) return {};
  const Draft& d = next->draft;
  return Cmd::perform(Send{cid, d.Text, d.Reply, next->id});
}

Cmd giveBack(model& m, const std::string& cid, std::vector<Draft> unsent, const Error& why) {
  if (unsent.empty()) return {};
  const auto n = static_cast<std::int64_t>(unsent.size());
  restore(m, cid, std::move(unsent));
  std::string status = "⚠ не отправлено: " + why.text();
  if (n > 1) {
    status += " · " + std::to_string(n) + " " +
              std::string(text::pluralForm(n, "сообщение", "сообщения", "сообщений"));
  }
  return m.setStatus(std::move(status));
}

void restore(model& m, const std::string& cid, std::vector<Draft> unsent) {
  const bool open = cid == m.conv.chatID();
  Draft now =
      open ? m.conv.draft()
           : (m.traffic.drafts.ownOf(cid) != nullptr ? *m.traffic.drafts.ownOf(cid) : Draft{});
  // In the order they were written, before what was written since.
  std::string text;
  std::optional<Message> reply = now.Reply;
  for (Draft& d : unsent) {
    if (!text.empty()) text += '\n';
    text += d.Text;
    if (!reply) reply = std::move(d.Reply);
  }
  if (!now.Text.empty()) text += '\n' + now.Text;
  if (open) {
    // All of it, past the field's limit if it must: what is given back is
    // never cut (the service says so if it is too long to send as one).
    m.conv.putDraft({std::move(text), std::move(reply)});
    m.keepDraft();
    showPending(m);
  } else {
    setDraft(m, cid, {std::move(text), std::move(reply)});
  }
}

}  // namespace

}  // namespace root

void model::keepQueued() {
  std::map<std::string, std::vector<Draft>> byChat;
  for (PendingSend& s : traffic.outbox.takeWaiting())
    byChat[s.cid].push_back(std::move(s.draft));
  for (auto& [cid, unsent] : byChat)
    root::restore(*this, cid, std::move(unsent));
}

std::optional<Drafts> model::endRun() {
  keepQueued();
  keepDraft();
  if (!std::exchange(traffic.draftsChanged, false)) return std::nullopt;
  return traffic.drafts.own();
}

}  // namespace nemta::tui
