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

// A model that asks nothing beyond the loop's own commands.
struct NoEffect {
  bool operator==(const NoEffect&) const = default;
};

template <class Msg, class Effect = NoEffect>
class Cmd {
 public:
  using Clock = std::chrono::system_clock;

  // Blocking work on a worker thread; its message, if any, comes back.
  struct Work {
    std::function<std::optional<Msg>()> run;
  };
  // After `after`, `make` turns the current time into a message.
  struct Tick {
    std::chrono::milliseconds after{};
    std::function<Msg(Clock::time_point)> make;
  };
  // Blocking work that takes the terminal while it runs (the user's
  // editor): see Loop::handOver. Its message comes once the screen is back.
  struct HandOver {
    std::function<std::optional<Msg>()> run;
  };
  struct Quit {};
  // Stop the process for a while (see Loop::suspend).
  struct Suspend {};
  // Bytes for the terminal beside the frames (an OSC 52 copy): they change
  // nothing on the screen.
  struct Emit {
    std::string bytes;
  };
  // A value the program's runtime turns into a command (a request, a
  // write): what the model asked for, as it asked it.
  struct Perform {
    Effect effect;
  };
  // Members that run at the same time, in order where they start at once.
  struct Batch {
    std::vector<Cmd> members;
  };
  using Kind =
      std::variant<std::monostate, Work, Tick, HandOver, Quit, Suspend, Emit, Perform, Batch>;

  Cmd() = default;  // nothing to do

  static Cmd work(std::function<std::optional<Msg>()> f) { return Cmd(Work{std::move(f)}); }
  static Cmd tick(std::chrono::milliseconds after, std::function<Msg(Clock::time_point)> make) {
    return Cmd(Tick{after, std::move(make)});
  }
  static Cmd handOver(std::function<std::optional<Msg>()> f) { return Cmd(HandOver{std::move(f)}); }
  static Cmd quit() { return Cmd(Quit{}); }
  static Cmd suspend() { return Cmd(Suspend{}); }
  static Cmd emit(std::string bytes) { return Cmd(Emit{std::move(bytes)}); }
  static Cmd perform(Effect effect) { return Cmd(Perform{std::move(effect)}); }
  // Absent commands are skipped; one command is itself; none is none.
  static Cmd batch(std::vector<Cmd> cmds) {
    std::erase_if(cmds, [](const Cmd& c) { return !c; });
    if (cmds.empty()) return Cmd();
    if (cmds.size() == 1) return std::move(cmds.front());
    return Cmd(Batch{std::move(cmds)});
  }

  const Kind& kind() const { return kind_; }
  explicit operator bool() const { return !std::holds_alternative<std::monostate>(kind_); }

 private:
  explicit Cmd(Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

// Model: Cmd<Msg> Init(); Cmd<Msg> Update(Msg); std::string View(); and,
// where it can tell, bool viewUnchanged() const: nothing drawn changed
// since the last View(), so the frame is skipped.
// Msg must be constructible from KeyMsg, MouseMsg and WindowSizeMsg; one
// also constructible from SuspendMsg and ResumeMsg is asked before a stop
// from outside (SIGTSTP) and told after any stop; Ctrl+Z is a key like
// others, which a model binds to Cmd::suspend().
// A model's Perform commands go to `perform`, which turns each effect into
// the command that carries it out.
template <class Model, class Msg, class Effect = NoEffect>
class Program {
 public:
  using C = Cmd<Msg, Effect>;
  using Performer = std::function<C(const Effect&)>;

  Program(Model& model, LoopOptions options, Performer perform = {})
      : model_(model), loop_(options), perform_(std::move(perform)) {}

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

  void exec(const C& cmd) {
    struct Run {
      Program* p;
      void operator()(const std::monostate&) const {}
      void operator()(const typename C::Quit&) const { p->loop_.quit(); }
      void operator()(const typename C::Suspend&) const { p->loop_.suspend(); }
      void operator()(const typename C::Emit& e) const { p->loop_.emit(e.bytes); }
      void operator()(const typename C::Perform& e) const {
        if (p->perform_) p->exec(p->perform_(e.effect));
      }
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
  Performer perform_;
  bool started_ = false;
};

}  // namespace nemta::term
