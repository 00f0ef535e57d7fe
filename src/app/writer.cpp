// The disk writer's thread.
#include "app/writer.hpp"

#include <algorithm>

namespace nemta {

using namespace std::chrono_literals;

// thread_ is declared last in the class, so the mutex, conditions and flags exist before run()
// uses them.
Writer::Writer() : thread_([this] { run(); }) {}

Writer::~Writer() {
  drain(2s);
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Writer::put(std::string_view thing, std::function<void()> write) {
  {
    std::lock_guard lock(mu_);
    const auto same = std::ranges::find(pending_, thing, &decltype(pending_)::value_type::first);
    if (same != pending_.end()) {
      // The newer write keeps the old one's place: with A and B pending, a new A still runs before
      // B.
      same->second = std::move(write);
    } else {
      pending_.emplace_back(std::string(thing), std::move(write));
    }
  }
  wake_.notify_one();
}

bool Writer::drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  // An empty list is not enough: busy_ covers the write already taken off it but still running.
  return idle_.wait_for(lock, limit, [this] { return pending_.empty() && !busy_; });
}

void Writer::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopped with nothing left
    // Taken off the list before unlocking, so a put() of the same thing during the write queues a
    // new entry.
    std::function<void()> write = std::move(pending_.front().second);
    pending_.erase(pending_.begin());
    busy_ = true;
    lock.unlock();
    write();
    lock.lock();
    busy_ = false;
    if (pending_.empty()) idle_.notify_all();
  }
}

}  // namespace nemta
