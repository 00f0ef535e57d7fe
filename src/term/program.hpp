// A program over a model: init() gives the first command, update() takes
// one message and gives a command, view() draws the screen. A command runs
// on a worker thread and yields at most one message; timers live in the
// loop's deadline queue; a batch runs its members at the same time.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "term/events.hpp"
#include "term/loop.hpp"

namespace nemta::term {

template <class Msg>
class Cmd {
 public:
  using Clock = std::chrono::system_clock;

  Cmd() = default;  // nothing to do

  // Blocking work on a worker thread; its message, if any, comes back.
  // The label names the command for tests and never changes what it does.
  static Cmd work(std::function<std::optional<Msg>()> f, std::string label = {}) {
    Cmd c;
    c.kind_ = Kind::kWork;
    c.work_ = std::move(f);
    c.label_ = std::move(label);
    return c;
  }
  // After `after`, `make` turns the current time into a message.
  static Cmd tick(std::chrono::milliseconds after, std::function<Msg(Clock::time_point)> make,
                  std::string label = {}) {
    Cmd c;
    c.kind_ = Kind::kTick;
    c.after_ = after;
    c.tick_ = std::move(make);
    c.label_ = std::move(label);
    return c;
  }
  static Cmd quit() {
    Cmd c;
    c.kind_ = Kind::kQuit;
    return c;
  }
  // Absent commands are skipped; one command is itself; none is none.
  static Cmd batch(std::vector<Cmd> cmds) {
    std::erase_if(cmds, [](const Cmd& c) { return !c; });
    if (cmds.empty()) return Cmd();
    if (cmds.size() == 1) return std::move(cmds.front());
    Cmd c;
    c.kind_ = Kind::kBatch;
    c.batch_ = std::move(cmds);
    return c;
  }

  explicit operator bool() const { return kind_ != Kind::kNone; }
  bool isQuit() const { return kind_ == Kind::kQuit; }
  bool isBatch() const { return kind_ == Kind::kBatch; }
  bool isTick() const { return kind_ == Kind::kTick; }
  const std::vector<Cmd>& members() const { return batch_; }
  const std::string& label() const { return label_; }
  std::chrono::milliseconds after() const { return after_; }

  // For tests and the program: what the command yields when run here and now.
  std::optional<Msg> runWork() const { return work_(); }
  Msg fire(Clock::time_point now) const { return tick_(now); }

 private:
  enum class Kind { kNone, kWork, kTick, kQuit, kBatch };
  Kind kind_ = Kind::kNone;
  std::function<std::optional<Msg>()> work_;
  std::chrono::milliseconds after_{};
  std::function<Msg(Clock::time_point)> tick_;
  std::vector<Cmd> batch_;
  std::string label_;
};

// Model: Cmd<Msg> Init(); Cmd<Msg> Update(Msg); std::string View().
// Msg must be constructible from KeyMsg, MouseMsg and WindowSizeMsg.
template <class Model, class Msg>
class Program {
 public:
  Program(Model& model, LoopOptions options) : model_(model), loop_(options) {}

  // Runs until the model quits; an error when the terminal failed.
  std::expected<void, std::string> run() {
    return loop_.run({
        .input =
            [this](const InputEvent& e) {
              std::visit([this](const auto& ev) { dispatch(Msg(ev)); }, e);
            },
        .resize =
            [this](const WindowSizeMsg& s) {
              if (!started_) {
                started_ = true;
                exec(model_.Init());
              }
              dispatch(Msg(s));
            },
        .view = [this] { return model_.View(); },
    });
  }

  // Hands messages in from other threads; valid after the program ended.
  class Sender {
   public:
    Sender() = default;
    // Waits until the program has taken the message; at once when it ended.
    void send(Msg msg) const {
      Program* p = program_;
      poster_.post([p, msg = std::move(msg)]() mutable { p->dispatch(std::move(msg)); });
    }

   private:
    friend class Program;
    Sender(Program* p, Poster poster) : program_(p), poster_(std::move(poster)) {}
    Program* program_ = nullptr;
    Poster poster_;
  };
  Sender sender() { return Sender(this, loop_.poster()); }

 private:
  void dispatch(Msg msg) { exec(model_.Update(std::move(msg))); }

  void exec(Cmd<Msg> cmd) {
    if (!cmd) return;
    if (cmd.isQuit()) {
      loop_.quit();
    } else if (cmd.isBatch()) {
      for (const auto& member : cmd.members())
        exec(member);
    } else if (cmd.isTick()) {
      loop_.schedule(cmd.after(), [this, cmd](std::chrono::system_clock::time_point now) {
        dispatch(cmd.fire(now));
      });
    } else {
      loop_.workers().run([this, cmd, poster = loop_.poster()] {
        std::optional<Msg> msg = cmd.runWork();
        if (msg) poster.deliver([this, m = std::move(*msg)]() mutable { dispatch(std::move(m)); });
      });
    }
  }

  Model& model_;
  Loop loop_;
  bool started_ = false;
};

}  // namespace nemta::term
