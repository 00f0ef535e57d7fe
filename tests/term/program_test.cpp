// The program loop on pipes: commands, timers, batches, posting from other
// threads, draining before drawing, and sleeping when idle.
#include "term/program.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/pipe.hpp"

namespace nemta::term {
namespace {

using namespace std::chrono_literals;

struct Note {
  std::string text;
};
using Msg = std::variant<KeyMsg, MouseMsg, WindowSizeMsg, Note>;

// A model whose behaviour each test sets through `onNote` and `onKey`.
struct Model {
  std::vector<std::string> seen;
  int views = 0;
  std::function<Cmd<Msg>()> onInit = [] { return Cmd<Msg>(); };
  std::function<Cmd<Msg>(const std::string&)> onNote = [](const std::string&) {
    return Cmd<Msg>();
  };
  std::function<Cmd<Msg>(const std::string&)> onKey = [](const std::string& k) {
    return k == "q" ? Cmd<Msg>::quit() : Cmd<Msg>();
  };
  std::function<void(const Model&)> onView = [](const Model&) {};

  Cmd<Msg> Init() { return onInit(); }
  Cmd<Msg> Update(Msg msg) {
    if (auto* k = std::get_if<KeyMsg>(&msg)) {
      seen.push_back("key:" + k->name());
      return onKey(k->name());
    }
    if (auto* s = std::get_if<WindowSizeMsg>(&msg)) {
      seen.push_back("size:" + std::to_string(s->width) + "x" + std::to_string(s->height));
      return {};
    }
    if (auto* n = std::get_if<Note>(&msg)) {
      seen.push_back(n->text);
      return onNote(n->text);
    }
    return {};
  }
  std::string View() {
    ++views;
    onView(*this);
    return "frame " + std::to_string(views);
  }
};

class ProgramTest : public ::testing::Test {
 protected:
  LoopOptions options() {
    LoopOptions o;
    o.inFd = in_.readFd;
    o.outFd = out_.writeFd;
    o.terminal = false;
    o.fixedSize = {40, 10};
    return o;
  }
  void type(std::string_view bytes) { ASSERT_TRUE(in_.write(bytes)); }
  std::string output() { return out_.available(); }

  nemta::testing::TestPipe in_;
  nemta::testing::TestPipe out_;
  Model model_;
};

TEST_F(ProgramTest, SizeFirstThenKeysAndQuit) {
  Program<Model, Msg> p(model_, options());
  type("ab\x1b[Aq");
  ASSERT_TRUE(p.run());
  EXPECT_EQ(model_.seen,
            (std::vector<std::string>{"size:40x10", "key:a", "key:b", "key:up", "key:q"}));
  EXPECT_NE(output().find("frame"), std::string::npos);
}

// A model that can tell nothing drawn changed is not asked for the frame;
// the first frame is always drawn.
struct QuietModel : Model {
  bool quiet = false;
  bool viewUnchanged() const { return quiet; }
};

// A model that asks for effects: a key asks for one, which the program
// hands to the performer, whose command it then runs; what comes back asks
// for the end.
struct AskingModel {
  using C = Cmd<Msg, std::string>;
  C Init() { return {}; }
  C Update(Msg msg) {
    if (auto* k = std::get_if<KeyMsg>(&msg)) return C::perform("asked " + k->name());
    if (auto* n = std::get_if<Note>(&msg)) {
      seen.push_back(n->text);
      return C::perform("stop");
    }
    return {};
  }
  std::string View() { return "frame"; }
  std::vector<std::string> seen;
};

TEST_F(ProgramTest, EffectsGoToThePerformerAndItsCommandsRun) {
  using C = AskingModel::C;
  AskingModel model;
  std::vector<std::string> performed;
  Program<AskingModel, Msg, std::string> p(model, options(), [&](const std::string& e) {
    performed.push_back(e);
    if (e == "stop") return C::quit();
    return C::work([e]() -> std::optional<Msg> { return Note{"done: " + e}; });
  });
  type("a");
  ASSERT_TRUE(p.run());
  EXPECT_EQ(performed, (std::vector<std::string>{"asked a", "stop"}));
  EXPECT_EQ(model.seen, std::vector<std::string>{"done: asked a"});
}

TEST_F(ProgramTest, AFrameThatChangedNothingIsNotDrawn) {
  using C = Cmd<Msg>;
  QuietModel model;
  model.quiet = true;
  int notes = 0;
  model.onInit = [] { return C::tick(5ms, [](auto) { return Msg(Note{"1"}); }); };
  model.onNote = [&](const std::string&) {
    if (++notes == 5) return C::quit();
    return C::tick(5ms, [](auto) { return Msg(Note{"again"}); });
  };
  Program<QuietModel, Msg> p(model, options());
  ASSERT_TRUE(p.run());
  EXPECT_EQ(model.views, 1);
  EXPECT_EQ(output(), "\x1b[0m\x1b[H\x1b[2Jframe 1");
}

// Ctrl+L is the loop's, in any mode of the screen: the whole frame is
// written again on a cleared screen, though nothing in it changed.
TEST_F(ProgramTest, CtrlLRedrawsTheWholeScreen) {
  using C = Cmd<Msg>;
  QuietModel model;
  model.quiet = true;
  model.onInit = [] { return C::tick(100ms, [](auto) { return Msg(Note{"end"}); }); };
  model.onNote = [](const std::string&) { return C::quit(); };
  Program<QuietModel, Msg> p(model, options());
  type("\x0c");
  ASSERT_TRUE(p.run());
  EXPECT_EQ(model.seen, (std::vector<std::string>{"size:40x10", "end"}));  // not the model's key
  const std::string out = output();
  const std::string fresh = "\x1b[0m\x1b[H\x1b[2Jframe ";
  EXPECT_NE(out.find(fresh), out.rfind(fresh)) << out;  // twice
}

TEST_F(ProgramTest, WorkRunsOffTheLoopAndComesBack) {
  const auto loopThread = std::this_thread::get_id();
  std::atomic<bool> offLoop{false};
  model_.onInit = [&] {
    return Cmd<Msg>::work([&]() -> std::optional<Msg> {
      offLoop = std::this_thread::get_id() != loopThread;
      return Note{"done"};
    });
  };
  model_.onNote = [](const std::string&) { return Cmd<Msg>::quit(); };
  Program<Model, Msg> p(model_, options());
  ASSERT_TRUE(p.run());
  EXPECT_TRUE(offLoop);
  EXPECT_EQ(model_.seen.back(), "done");
}

// The user's editor: while it has the terminal the loop draws nothing and
// reads no keys, yet takes what other threads send; the keys typed after
// the one that handed over come after the editor's answer, and the screen
// is drawn afresh.
TEST_F(ProgramTest, HandingTheTerminalOverKeepsDeliveriesAndTheKeysAfter) {
  using C = Cmd<Msg>;
  Program<Model, Msg> p(model_, options());
  const auto sender = p.sender();
  std::atomic<int> viewsAtStart{-1}, viewsMeanwhile{-1};
  model_.onNote = [](const std::string& n) { return n == "end" ? C::quit() : C(); };
  model_.onKey = [&](const std::string& k) {
    if (k == "x") return C::tick(1ms, [](auto) { return Msg(Note{"end"}); });
    if (k != "e") return C();
    viewsAtStart = model_.views;
    return C::handOver([&]() -> std::optional<Msg> {
      sender.send(Note{"meanwhile"});  // returns once the loop took it
      viewsMeanwhile = model_.views;
      return Note{"edited"};
    });
  };
  type("ex");
  ASSERT_TRUE(p.run());
  EXPECT_EQ(model_.seen, (std::vector<std::string>{"size:40x10", "key:e", "meanwhile", "edited",
                                                   "key:x", "end"}));
  EXPECT_EQ(viewsMeanwhile.load(), viewsAtStart.load());
  EXPECT_GT(model_.views, viewsMeanwhile.load());
}

TEST_F(ProgramTest, BatchCompactsAndRunsMembersTogether) {
  using C = Cmd<Msg>;
  EXPECT_FALSE(C::batch({}));
  EXPECT_FALSE(C::batch({C(), C()}));
  EXPECT_TRUE(std::holds_alternative<C::Quit>(C::batch({C(), C::quit()}).kind()));
  EXPECT_TRUE(std::holds_alternative<C::Batch>(C::batch({C::quit(), C::quit()}).kind()));

  // Two members that each wait for the other: only concurrent running ends.
  std::atomic<int> arrived{0};
  auto meet = [&](const char* name) {
    return C::work([&, name]() -> std::optional<Msg> {
      ++arrived;
      while (arrived < 2)
        std::this_thread::sleep_for(1ms);
      return Note{name};
    });
  };
  int notes = 0;
  model_.onInit = [&] { return C::batch({meet("a"), C(), meet("b")}); };
  model_.onNote = [&](const std::string&) { return ++notes == 2 ? C::quit() : C(); };
  Program<Model, Msg> p(model_, options());
  ASSERT_TRUE(p.run());
  EXPECT_EQ(notes, 2);
}

TEST_F(ProgramTest, TimersFireInDeadlineOrderWithTheTime) {
  using C = Cmd<Msg>;
  const auto before = std::chrono::system_clock::now();
  std::chrono::system_clock::time_point fired;
  model_.onInit = [&] {
    return C::batch(
        {C::tick(60ms, [](auto) { return Msg(Note{"late"}); }), C::tick(20ms, [&](auto now) {
           fired = now;
           return Msg(Note{"early"});
         })});
  };
  model_.onNote = [](const std::string& n) { return n == "late" ? C::quit() : C(); };
  Program<Model, Msg> p(model_, options());
  ASSERT_TRUE(p.run());
  EXPECT_EQ(model_.seen, (std::vector<std::string>{"size:40x10", "early", "late"}));
  EXPECT_GE(fired - before, 20ms);
}

TEST_F(ProgramTest, PostWaitsUntilTakenAndReturnsAtOnceAfterTheEnd) {
  Program<Model, Msg> p(model_, options());
  auto sender = p.sender();
  model_.onNote = [](const std::string& n) { return n == "stop" ? Cmd<Msg>::quit() : Cmd<Msg>(); };
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i)
      sender.send(Note{"n" + std::to_string(i)});
    sender.send(Note{"stop"});
    sender.send(Note{"after the end"});  // must not block
  });
  ASSERT_TRUE(p.run());
  poster.join();
  ASSERT_EQ(model_.seen.size(), 52u);
  EXPECT_EQ(model_.seen[1], "n0");
  EXPECT_EQ(model_.seen[50], "n49");
  EXPECT_EQ(model_.seen.back(), "stop");
}

// Deliveries made before the run starts are kept and come, in order, after
// the first size message: a socket that opens before the screen runs must
// not lose its "online".
TEST_F(ProgramTest, DeliveriesBeforeTheRunWaitForIt) {
  Loop loop(options());
  std::vector<std::string> seen;
  for (const char* name : {"one", "two", "three"}) {
    loop.poster().deliver([&, name] {
      seen.emplace_back(name);
      if (seen.size() == 4) loop.quit();
    });
  }
  ASSERT_TRUE(loop.run({
      .input = [](const InputEvent&) {},
      .resize = [&](const WindowSizeMsg&) { seen.emplace_back("size"); },
      .view = [] { return std::string("x"); },
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"size", "one", "two", "three"}));
}

// A sender never hangs on a program that will not take its message: one
// that never ran, or one whose terminal could not be opened.
TEST_F(ProgramTest, SendReturnsWhenTheProgramNeverRuns) {
  std::thread sending;
  {
    Program<Model, Msg> p(model_, options());
    sending = std::thread([sender = p.sender()] { sender.send(Note{"lost"}); });
  }
  sending.join();

  LoopOptions tty = options();
  tty.terminal = true;  // a pipe is no terminal: the run fails at once
  Program<Model, Msg> failed(model_, tty);
  std::thread late([sender = failed.sender()] { sender.send(Note{"lost"}); });
  EXPECT_FALSE(failed.run());
  late.join();
  EXPECT_TRUE(model_.seen.empty());
}

// The end is sent once a frame has shown every key, not after a fixed time:
// a slow start (wine) must not let the end overtake the keys.
TEST_F(ProgramTest, ABurstCostsOneFrame) {
  type(std::string(100, 'x'));
  std::atomic<bool> shownAll{false};
  model_.onView = [&](const Model& m) {
    if (m.seen.size() == 101) shownAll = true;
  };
  model_.onNote = [](const std::string&) { return Cmd<Msg>::quit(); };
  Program<Model, Msg> p(model_, options());
  std::thread ender([&, sender = p.sender()] {
    while (!shownAll)
      std::this_thread::sleep_for(1ms);
    sender.send(Note{"end"});
  });
  ASSERT_TRUE(p.run());
  ender.join();
  EXPECT_EQ(model_.seen.size(), 102u);
  EXPECT_EQ(model_.views, 2);  // the first frame, then one for all hundred keys
}

TEST_F(ProgramTest, IdleLoopDoesNotWake) {
  Program<Model, Msg> p(model_, options());
  auto sender = p.sender();
  std::thread t([&] {
    std::this_thread::sleep_for(300ms);
    sender.send(Note{"quit"});
  });
  model_.onNote = [](const std::string&) { return Cmd<Msg>::quit(); };
  ASSERT_TRUE(p.run());
  t.join();
  EXPECT_LE(model_.views, 2);  // the first frame, and one after the note at most
}

}  // namespace
}  // namespace nemta::term
