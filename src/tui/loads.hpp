// When a load of one kind (the chat list, the open conversation) may go to
// the service. Asks fold together: at most one load is in flight, what is
// asked meanwhile becomes exactly one more, and one timer at most waits for
// the next. Plain logic over times the caller passes in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tui/effects.hpp"

namespace nemta::tui {

class LoadGate {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;
  using Duration = std::chrono::milliseconds;

  struct Rules {
    // A burst's load waits this long after its last ask (the list: 250 ms)…
    Duration quiet{0};
    // …but no longer than this after the first ask it answers (1 s).
    Duration ceiling{0};
    // And a load never starts sooner than this after the last one (the
    // conversation: 250 ms).
    Duration spacing{0};
  };

  explicit LoadGate(Rules rules) : rules_(rules) {}

  // Something changed at `t`. `soon` (the user's own action, a send) skips
  // the quiet wait, not the spacing.
  void ask(Time t, bool soon = false);
  // When the next load may start; none while nothing is asked or one is in
  // flight (its end lets the next one go).
  std::optional<Time> due() const;
  // Starts the load that is due; its number, for answered().
  std::uint64_t start(Time t);
  // The load `seq` came back (answered or failed). An earlier one, left
  // behind by forget(), changes nothing.
  void answered(std::uint64_t seq);
  // Whether the answer of `seq` may be taken: not when a later load's has
  // been taken already, nor one forgotten. 0 (not a gate's load) always is.
  bool takes(std::uint64_t seq);
  // What is in flight or asked no longer matters (another chat opened).
  void forget();

 private:
  Rules rules_;
  bool asked_ = false;
  bool soon_ = false;
  bool inFlight_ = false;
  Time firstAsk_{};
  Time readyAt_{};
  std::optional<Time> lastStart_;
  std::uint64_t started_ = 0;  // the number of the last load started
  std::uint64_t taken_ = 0;    // the last whose answer was taken
};

// The find line's queries: one at a time, and of the texts typed while it
// runs only the latest goes next.
class FindQueue {
 public:
  // The text as typed now: the query to start, or none while one runs.
  std::optional<FindStored> ask(std::string text);
  // Query `seq` came back: the one to start next, if a text came meanwhile.
  std::optional<FindStored> answered(std::uint64_t seq);
  // Whether the answer of `seq` is the latest asked (older ones are not
  // shown once a newer one is).
  bool latest(std::uint64_t seq) const { return seq == seq_ && !waiting_ && seq > forgotten_; }
  // The find line closed: nothing waits, and what runs is not shown (the
  // next query still waits for it to end).
  void forget();

 private:
  std::uint64_t seq_ = 0;
  std::uint64_t forgotten_ = 0;  // answers up to this one are not shown
  bool inFlight_ = false;
  bool waiting_ = false;  // a text came while one ran
  std::string next_;
};

}  // namespace nemta::tui
