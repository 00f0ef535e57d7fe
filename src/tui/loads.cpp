#include "tui/loads.hpp"

#include <algorithm>
#include <utility>

namespace nemta::tui {

void LoadGate::ask(Time t, bool soon) {
  if (!asked_) {
    asked_ = true;
    // What comes while a load is away counts from that load's start: it may
    // have missed it, and a stream is then followed a load a ceiling.
    firstAsk_ = inFlight_ && lastStart_ ? *lastStart_ : t;
    readyAt_ = t + rules_.quiet;
  } else if (!soon_) {
    readyAt_ = std::max(readyAt_, t + rules_.quiet);
  }
  if (soon && !soon_) {
    soon_ = true;
    readyAt_ = std::min(readyAt_, t);
  }
  readyAt_ = std::min(readyAt_, firstAsk_ + rules_.ceiling);
}

std::optional<LoadGate::Time> LoadGate::due() const {
  if (!asked_ || inFlight_) return std::nullopt;
  if (!lastStart_) return readyAt_;
  return std::max(readyAt_, *lastStart_ + rules_.spacing);
}

std::uint64_t LoadGate::start(Time t) {
  asked_ = soon_ = false;
  inFlight_ = true;
  lastStart_ = t;
  return ++started_;
}

void LoadGate::answered(std::uint64_t seq) {
  if (seq == started_) inFlight_ = false;
}

bool LoadGate::takes(std::uint64_t seq) {
  if (seq == 0) return true;  // not one of ours
  if (seq < taken_) return false;
  taken_ = seq;
  return true;
}

void LoadGate::forget() {
  asked_ = soon_ = inFlight_ = false;
  lastStart_.reset();
  // Answers of what was in flight are never taken.
  taken_ = started_ + 1;
}

std::optional<FindStored> FindQueue::ask(std::string text) {
  if (inFlight_) {
    next_ = std::move(text);
    waiting_ = true;
    return std::nullopt;
  }
  inFlight_ = true;
  return FindStored{std::move(text), ++seq_};
}

std::optional<FindStored> FindQueue::answered(std::uint64_t seq) {
  if (seq != seq_ || !inFlight_) return std::nullopt;
  inFlight_ = false;
  if (!waiting_) return std::nullopt;
  waiting_ = false;
  return ask(std::exchange(next_, {}));
}

void FindQueue::forget() {
  forgotten_ = seq_;
  waiting_ = false;
  next_.clear();
}

}  // namespace nemta::tui
