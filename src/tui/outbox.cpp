// The queue of sends and how pages settle them.
#include "tui/outbox.hpp"

#include <algorithm>

namespace nemta::tui {
namespace {

// Keeps the sends of all chats in one queue and moves each through its states. A queued text waits
// until startNext marks it as sending; its outcome is then recorded with the number of pages asked
// for by that time. takePage compares a later page with those numbers: sends the page holds leave,
// and one it rules out goes through fail, which gives the drafts back. A send holds up only those
// behind it in its own chat.
constexpr std::size_t kClaimsKept = 64;

}  // namespace

std::uint64_t Outbox::add(std::string cid, Draft draft) {
  PendingSend s;
  // Counted up before use, so the first id is 1 and 0 stays free.
  s.id = ++lastID_;
  s.cid = std::move(cid);
  s.draft = std::move(draft);
  sends_.push_back(std::move(s));
  return lastID_;
}

const PendingSend* Outbox::startNext(std::string_view cid, std::int64_t now) {
  for (PendingSend& s : sends_) {
    if (s.cid != cid) continue;
    // Sent ones do not block. With sends in the states sent, sending and waiting, the answer is
    // null; once the second is sent too, the third starts.
    if (s.state == PendingSend::State::kSent) continue;
    if (s.state != PendingSend::State::kWaiting) return nullptr;  // one ahead is not settled
    s.state = PendingSend::State::kSending;
    s.startedAt = now;
    return &s;
  }
  return nullptr;
}

PendingSend* Outbox::byID(std::uint64_t id) {
  const auto it = std::ranges::find(sends_, id, &PendingSend::id);
  return it == sends_.end() ? nullptr : &*it;
}

void Outbox::sent(std::uint64_t id, std::uint64_t pagesAsked) {
  // An id no longer in the queue is ignored.
  if (PendingSend* s = byID(id)) {
    s->state = PendingSend::State::kSent;
    s->decidedBy = pagesAsked;
  }
}

void Outbox::lost(std::uint64_t id, std::uint64_t pagesAsked) {
  if (PendingSend* s = byID(id)) {
    s->state = PendingSend::State::kUnconfirmed;
    s->decidedBy = pagesAsked;
  }
}

std::vector<Draft> Outbox::fail(std::uint64_t id) {
  std::vector<Draft> out;
  const auto first = std::ranges::find(sends_, id, &PendingSend::id);
  if (first == sends_.end()) return out;
  // A copy, because the loop moves entries out and the queue is then replaced.
  const std::string cid = first->cid;
  std::deque<PendingSend> kept;
  bool from = false;
  for (PendingSend& s : sends_) {
    // True from the failed send on. If 4 fails, with 5 in another chat and 6 waiting in the same
    // one, the drafts of 4 and 6 are returned and 5 stays.
    from = from || s.id == id;
    // Sent ones behind it have reached the service already; they stay.
    if (from && s.cid == cid && s.state != PendingSend::State::kSent) {
      out.push_back(std::move(s.draft));
    } else {
      kept.push_back(std::move(s));
    }
  }
  sends_ = std::move(kept);
  return out;
}

Outbox::PageOutcome Outbox::takePage(std::string_view cid, const std::vector<Message>& page,
                                     std::string_view me, std::uint64_t asked) {
  PageOutcome out;
  auto holds = [&](const PendingSend& s) {
    for (const Message& m : page) {
      if (m.SenderID != me || m.Text != s.draft.Text) continue;
      // With a start at 1000, a message dated 940 still matches and one dated 939 does not.
      if (m.TS < s.startedAt - kClockSlack) continue;
      // Two sends of the same text need two messages: the first match claims its ID.
      if (std::ranges::find(claimed_, m.ID) != claimed_.end()) continue;
      claimed_.push_back(m.ID);
      if (claimed_.size() > kClaimsKept) claimed_.pop_front();
      return true;
    }
    return false;
  };
  std::optional<std::uint64_t> failedFrom;
  std::erase_if(sends_, [&](const PendingSend& s) {
    // After a send is ruled out, the rest of its chat is left for fail, which runs after this walk
    // because it replaces the queue.
    if (s.cid != cid || failedFrom) return false;
    const bool settled =
        s.state == PendingSend::State::kSent || s.state == PendingSend::State::kUnconfirmed;
    if (!settled) return false;
    if (holds(s)) {
      out.changed = true;
      return true;
    }
    // A page asked for after the send was known to have gone, without it:
    // the service keeps it under another form. It is not ours to show.
    if (s.state == PendingSend::State::kSent && asked > s.decidedBy) {
      out.changed = true;
      return true;
    }
    // With decidedBy 3, page 3 can still confirm the send by holding it, but its absence proves
    // nothing; absence from page 4 fails it.
    if (s.state == PendingSend::State::kUnconfirmed && asked > s.decidedBy) failedFrom = s.id;
    return false;
  });
  if (failedFrom) {
    out.failed = fail(*failedFrom);
    out.changed = true;
  }
  return out;
}

std::vector<PendingSend> Outbox::takeWaiting() {
  std::vector<PendingSend> out;
  std::deque<PendingSend> kept;
  for (PendingSend& s : sends_) {
    // Only these surely never went; the other states may have reached the service and stay.
    if (s.state == PendingSend::State::kWaiting) {
      out.push_back(std::move(s));
    } else {
      kept.push_back(std::move(s));
    }
  }
  sends_ = std::move(kept);
  return out;
}

// The pointers lead into the queue, so they are good only until sends are removed.
std::vector<const PendingSend*> Outbox::of(std::string_view cid) const {
  std::vector<const PendingSend*> out;
  for (const PendingSend& s : sends_) {
    if (s.cid == cid) out.push_back(&s);
  }
  return out;
}

std::vector<std::string> Outbox::undecided() const {
  std::vector<std::string> out;
  for (const PendingSend& s : sends_) {
    if (s.state == PendingSend::State::kUnconfirmed && std::ranges::find(out, s.cid) == out.end())
      out.push_back(s.cid);
  }
  return out;
}

}  // namespace nemta::tui
