// The one thread that writes to disk: the screen's loop hands it the latest
// state of a thing (the drafts, the notification setting) and goes on, so
// it never waits on a disk or on another nemta's lock. A newer state of a
// thing replaces one not yet written; different things are written in the
// order they were first handed over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nemta {

class Writer {
 public:
  Writer();
  // Drains what is handed over (at most two seconds), then stops.
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // `write` runs on the writer's thread, in place of one for the same
  // `thing` that has not started yet.
  void put(std::string_view thing, std::function<void()> write);
  // Waits until everything handed over so far is written, at most `limit`:
  // before the process ends, stops or deletes what was written. True when
  // nothing is left.
  bool drain(std::chrono::milliseconds limit);

 private:
  void run();

  std::mutex mu_;  // guards what follows
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<std::pair<std::string, std::function<void()>>> pending_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace nemta
