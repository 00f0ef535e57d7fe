// The user's messages on their way: queued per chat in the order Enter was
// pressed, one send a chat under way at a time, each kept until a page of
// the service holds it. A send whose answer was lost waits, with the ones
// behind it, for a page asked for after it to say whether it arrived; it is
// never sent again by itself. Plain data: the model starts the sends.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/drafts.hpp"
#include "api/records.hpp"

namespace nemta::tui {

struct PendingSend {
  enum class State {
    kWaiting,      // behind another send of its chat
    kSending,      // asked for, no answer yet
    kUnconfirmed,  // the answer was lost: a page will tell
    kSent,         // the service took it; no page holds it yet
  };
  std::uint64_t id = 0;
  std::string cid;
  Draft draft;  // the text as sent and the message it answers
  State state = State::kWaiting;
  std::int64_t startedAt = 0;  // Unix seconds when its send began
  // The last page asked for before its outcome came: only a page asked
  // for after it can tell that the service does not hold it.
  std::uint64_t decidedBy = 0;
};

class Outbox {
 public:
  // How far before a send's start the service's clock may date it.
  static constexpr std::int64_t kClockSlack = 60;

  // Queues a text for `cid`; its id.
  std::uint64_t add(std::string cid, Draft draft);
  // The chat's next send when nothing ahead of it is under way or
  // unconfirmed: marked as sending from `now`. Null when none may go.
  const PendingSend* startNext(std::string_view cid, std::int64_t now);

  // Outcomes of send `id`; `pagesAsked` is the count of latest pages asked
  // for so far. Each answers the chats whose next send may go now.
  void sent(std::uint64_t id, std::uint64_t pagesAsked);
  void lost(std::uint64_t id, std::uint64_t pagesAsked);
  // It failed before the service could take it: it and the sends waiting
  // behind it in its chat leave, their drafts given back in order.
  std::vector<Draft> fail(std::uint64_t id);

  // A latest page of `cid`, the `asked`-th asked for. What it holds leaves;
  // an unconfirmed send it decides and does not hold fails with the sends
  // behind it (given back in order). True in `changed` when anything left.
  struct PageOutcome {
    bool changed = false;
    std::vector<Draft> failed;
  };
  PageOutcome takePage(std::string_view cid, const std::vector<Message>& page, std::string_view me,
                       std::uint64_t asked);

  // The sends that never went (queued behind another): out of the outbox,
  // in order, for the end of the run.
  std::vector<PendingSend> takeWaiting();

  // The chat's sends in order, for drawing.
  std::vector<const PendingSend*> of(std::string_view cid) const;
  // Chats with an unconfirmed send, each once.
  std::vector<std::string> undecided() const;
  bool empty() const { return sends_.empty(); }

 private:
  PendingSend* byID(std::uint64_t id);

  std::deque<PendingSend> sends_;  // in the order they were queued
  std::uint64_t lastID_ = 0;
  // Messages already matched to a send, so that one message of the page
  // never confirms two sends of the same text. Bounded by the queue.
  std::deque<std::string> claimed_;
};

}  // namespace nemta::tui
