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
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "term/events.hpp"
#include "term/loop.hpp"

namespace nemta::term {

template <class Msg>
class Cmd {
 public:
  using Clock = std::chrono::system_clock;

  // Blocking work on a worker thread; its message, if any, comes back.
  // The label names the command for tests and never changes what it does.
  struct Work {
    std::function<std::optional<Msg>()> run;
    std::string label;
  };
  // After `after`, `make` turns the current time into a message.
  struct Tick {
    std::chrono::milliseconds after{};
    std::function<Msg(Clock::time_point)> make;
    std::string label;
  };
  // Blocking work that takes the terminal while it runs (the user's
  // editor): see Loop::handOver. Its message comes once the screen is back.
  struct HandOver {
    std::function<std::optional<Msg>()> run;
    std::string label;
  };
  struct Quit {};
  // Stop the process for a while (see Loop::suspend).
  struct Suspend {};
  // Bytes for the terminal beside the frames (an OSC 52 copy): they change
  // nothing on the screen.
  struct Emit {
    std::string bytes;
    std::string label;
  };
  // Members that run at the same time.
  struct Batch {
    std::vector<Cmd> members;
  };
  using Kind = std::variant<std::monostate, Work, Tick, HandOver, Quit, Suspend, Emit, Batch>;

  Cmd() = default;  // nothing to do

  static Cmd work(std::function<std::optional<Msg>()> f, std::string label = {}) {
    return Cmd(Work{std::move(f), std::move(label)});
  }
  static Cmd tick(std::chrono::milliseconds after, std::function<Msg(Clock::time_point)> make,
                  std::string label = {}) {
    return Cmd(Tick{after, std::move(make), std::move(label)});
  }
  static Cmd handOver(std::function<std::optional<Msg>()> f, std::string label = {}) {
    return Cmd(HandOver{std::move(f), std::move(label)});
  }
  static Cmd quit() { return Cmd(Quit{}); }
  static Cmd suspend() { return Cmd(Suspend{}); }
  static Cmd emit(std::string bytes, std::string label = {}) {
    return Cmd(Emit{std::move(bytes), std::move(label)});
  }
  // Absent commands are skipped; one command is itself; none is none.
  static Cmd batch(std::vector<Cmd> cmds) {
    std::erase_if(cmds, [](const Cmd& c) { return !c; });
    if (cmds.empty()) return Cmd();
    if (cmds.size() == 1) return std::move(cmds.front());
    return Cmd(Batch{std::move(cmds)});
  }

  const Kind& kind() const { return kind_; }
  explicit operator bool() const { return !std::holds_alternative<std::monostate>(kind_); }

  // For tests: what the command is and what it yields when run here and now.
  bool isQuit() const { return std::holds_alternative<Quit>(kind_); }
  bool isSuspend() const { return std::holds_alternative<Suspend>(kind_); }
  bool isBatch() const { return std::holds_alternative<Batch>(kind_); }
  bool isTick() const { return std::holds_alternative<Tick>(kind_); }
  bool isHandOver() const { return std::holds_alternative<HandOver>(kind_); }
  const std::vector<Cmd>& members() const { return std::get<Batch>(kind_).members; }
  const std::string& label() const {
    static const std::string none;
    if (const auto* w = std::get_if<Work>(&kind_)) return w->label;
    if (const auto* t = std::get_if<Tick>(&kind_)) return t->label;
    if (const auto* e = std::get_if<Emit>(&kind_)) return e->label;
    if (const auto* o = std::get_if<HandOver>(&kind_)) return o->label;
    return none;
  }
  std::chrono::milliseconds after() const { return std::get<Tick>(kind_).after; }
  std::optional<Msg> runWork() const {
    if (const auto* o = std::get_if<HandOver>(&kind_)) return o->run();
    return std::get<Work>(kind_).run();
  }
  Msg fire(Clock::time_point now) const { return std::get<Tick>(kind_).make(now); }

 private:
  explicit Cmd(Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

// Model: Cmd<Msg> Init(); Cmd<Msg> Update(Msg); std::string View(); and,
// where it can tell, bool viewUnchanged() const: nothing drawn changed
// since the last View(), so the frame is skipped.
// Msg must be constructible from KeyMsg, MouseMsg and WindowSizeMsg; one
// also constructible from SuspendMsg and ResumeMsg is asked before a stop
// and told after it (Ctrl+Z); without them Ctrl+Z is a key like others.
template <class Model, class Msg>
class Program {
 public:
  Program(Model& model, LoopOptions options) : model_(model), loop_(options) {}

  // Runs until the model quits; an error when the terminal failed.
  std::expected<void, std::string> run() {
    Loop::Hooks hooks{
        .input =
            [this](const InputEvent& e) {
              // A model that takes no focus reports never sees them.
              std::visit(
                  [this](const auto& ev) {
                    if constexpr (std::is_constructible_v<Msg, decltype(ev)>) dispatch(Msg(ev));
                  },
                  e);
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
    };
    if constexpr (requires(const Model& m) { m.viewUnchanged(); }) {
      hooks.unchanged = [this] { return model_.viewUnchanged(); };
    }
    if constexpr (std::is_constructible_v<Msg, SuspendMsg> &&
                  std::is_constructible_v<Msg, ResumeMsg>) {
      hooks.suspendAsked = [this] { dispatch(Msg(SuspendMsg{})); };
      hooks.resumed = [this] { dispatch(Msg(ResumeMsg{})); };
    }
    return loop_.run(std::move(hooks));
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

  void exec(const Cmd<Msg>& cmd) {
    using C = Cmd<Msg>;
    struct Run {
      Program* p;
      void operator()(const std::monostate&) const {}
      void operator()(const typename C::Quit&) const { p->loop_.quit(); }
      void operator()(const typename C::Suspend&) const { p->loop_.suspend(); }
      void operator()(const typename C::Emit& e) const { p->loop_.emit(e.bytes); }
      void operator()(const typename C::Batch& b) const {
        for (const auto& member : b.members)
          p->exec(member);
      }
      void operator()(const typename C::Tick& t) const {
        p->loop_.schedule(t.after,
                          [p = p, make = t.make](std::chrono::system_clock::time_point now) {
                            p->dispatch(make(now));
                          });
      }
      void operator()(const typename C::HandOver& o) const {
        p->loop_.handOver([p = p, run = o.run]() -> std::function<void()> {
          std::optional<Msg> msg = run();
          if (!msg) return nullptr;
          return [p, m = std::move(*msg)]() mutable { p->dispatch(std::move(m)); };
        });
      }
      void operator()(const typename C::Work& w) const {
        p->loop_.workers().run([p = p, run = w.run, poster = p->loop_.poster()] {
          std::optional<Msg> msg = run();
          if (msg)
            poster.deliver([p, m = std::move(*msg)]() mutable { p->dispatch(std::move(m)); });
        });
      }
    };
    std::visit(Run{this}, cmd.kind());
  }

  Model& model_;
  Loop loop_;
  bool started_ = false;
};

}  // namespace nemta::term
