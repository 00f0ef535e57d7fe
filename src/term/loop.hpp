// The event loop under the program: it owns the terminal, the input
// parser, the renderer, the deadline queue of timers and the queue of
// deliveries from other threads. Everything it calls runs on its thread.
// It drains every pending delivery before it draws once, and with nothing
// to do it sleeps in one blocking wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "term/console.hpp"
#include "term/events.hpp"
#include "term/input.hpp"
#include "term/renderer.hpp"

namespace nemta::term {

// Threads for blocking work; a new one starts whenever all are busy, and
// idle ones wait for the next task. It outlives the loop, so a task that
// finishes after the program ended has somewhere to go.
class WorkerPool {
 public:
  static std::shared_ptr<WorkerPool> create();
  void run(std::function<void()> task);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  int idle_ = 0;
  std::weak_ptr<WorkerPool> self_;
};

// Hands work to the loop thread from anywhere, from the loop's creation on:
// what arrives before the run starts waits for it, in order. Copies stay
// valid after the loop has ended; what they hand over then is dropped.
class Poster {
 public:
  struct Mailbox;
  Poster() = default;
  explicit Poster(std::shared_ptr<Mailbox> box) : box_(std::move(box)) {}

  // Queues `f` to run on the loop thread.
  void deliver(std::function<void()> f) const;
  // Queues `f` and waits until the loop has taken it; returns at once when
  // the loop has ended or ends while waiting.
  void post(std::function<void()> f) const;

 private:
  std::shared_ptr<Mailbox> box_;
};

class Loop {
 public:
  struct Hooks {
    std::function<void(const InputEvent&)> input;
    std::function<void(const WindowSizeMsg&)> resize;
    std::function<std::string()> view;
    // True when nothing the view draws has changed since it was last asked
    // for: the frame is skipped. Unset: every frame is drawn.
    std::function<bool()> unchanged = {};
    // Where the console can stop the process: SIGTSTP asked for it (the
    // answer is suspend()), and the run was taken up again. The model binds
    // Ctrl+Z itself, where the system lets it stop.
    std::function<void()> suspendAsked = {};
    std::function<void()> resumed = {};
  };

  explicit Loop(LoopOptions options);
  ~Loop();

  // Runs until quit(); an error when the terminal could not be set up.
  // Either way the mailbox is closed afterwards: a loop runs once.
  std::expected<void, std::string> run(Hooks hooks);

  // On the loop thread: stop after the current delivery.
  void quit() { quitting_ = true; }

  // On the loop thread: stop the process once what is queued is done, with
  // the terminal put back; take it up again when it is continued. Nothing
  // where the console cannot stop it.
  void suspend() { suspending_ = canSuspend_; }

  // On the loop thread: give the terminal to `work`, run on a worker (the
  // user's editor); once it is done, take the terminal back, draw afresh
  // and run what it returned here. Meanwhile deliveries and timers go on,
  // nothing is drawn, and no input is read: keys that came with the one
  // that asked for this wait until after.
  void handOver(std::function<std::function<void()>()> work) { handOver_ = std::move(work); }

  // On the loop thread: bytes written to the terminal before the next frame.
  void emit(std::string_view bytes) { pending_ += bytes; }

  // On the loop thread: call `fire` with the wall-clock time after `after`.
  void schedule(std::chrono::milliseconds after,
                std::function<void(std::chrono::system_clock::time_point)> fire);

  Poster poster() const { return Poster(mailbox_); }

  // Runs blocking work off the loop thread.
  WorkerPool& workers() { return *workers_; }

 private:
  void drain();
  void closeMailbox();
  void draw(Console& console, const Hooks& hooks);
  void feed(std::vector<InputEvent>& events, const Hooks& hooks);
  // Whatever is on the screen is to be drawn afresh, at the console's
  // size as it is now.
  void screenLost(Console& console, const Hooks& hooks);
  void stop(Console& console, const Hooks& hooks);
  void release(Console& console);
  void retake(Console& console, const Hooks& hooks);
  // The terminal is, or is about to be, another program's.
  bool handedOver() const { return released_ || handOver_ != nullptr; }

  LoopOptions options_;
  std::shared_ptr<Waker> waker_;
  std::shared_ptr<Poster::Mailbox> mailbox_;
  std::shared_ptr<WorkerPool> workers_;
  InputParser parser_;
  Renderer renderer_;
  std::string pending_;  // emitted, not yet written
  WindowSizeMsg size_;
  bool quitting_ = false;
  bool suspending_ = false;
  bool mustDraw_ = true;  // the screen was lost (a start, a resize, a stop)
  bool canSuspend_ = false;
  std::function<std::function<void()>()> handOver_;  // asked for, not yet started
  bool released_ = false;
  bool retakeDue_ = false;  // the work handed over is done

  struct Timer {
    std::chrono::steady_clock::time_point due;
    std::uint64_t seq;
    std::function<void(std::chrono::system_clock::time_point)> fire;
    bool operator>(const Timer& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
  std::uint64_t timerSeq_ = 0;
};

}  // namespace nemta::term
