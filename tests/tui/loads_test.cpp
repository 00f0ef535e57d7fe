// The loads that live events cause, driven through the screen with a clock
// of our own: the timers fire and the service answers as a run would.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

using namespace std::chrono_literals;
using Time = LoadGate::Time;
using V = std::vector<std::string>;

class Loads : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    Service fake;
    fake.chats = [] {
      return Result<ChatList>(std::vector<Chat>{chat("a", "Аня"), chat("b", "Олег")});
    };
    fake.messages = [](const std::string& cid, const std::string&) -> Result<MessagesResp> {
      MessagesResp page;
      page.Chat.ID = cid;
      page.Messages = {message("m1", "u_anya", kNow, "текст")};
      return page;
    };
    fake.markRead = [](const std::string&) {};
    service = fake;
    size(100, 30);
    run(m->Init(), 0ms);
    until(clockNow + 1s);
    list({chat("a", "Аня"), chat("b", "Олег")});
    run(m->openChat("a"), latency);
    until(clockNow + 1s);
    listStarts.clear();
    pageStarts.clear();
    mostInFlight = 0;
  }

  // What a command starts: timers wait their time, loads take `latency`,
  // everything else is done at once and forgotten.
  void run(const Cmd& c, std::chrono::milliseconds latency) {
    eachLeaf(c, [&](const Cmd& leaf) {
      const V named = labels(leaf);
      const std::string label = named.empty() ? "" : named.front();
      if (const auto* t = std::get_if<Cmd::Tick>(&leaf.kind())) {
        if (label == "listDue" || label == "pageDue")
          pending.push_back({clockNow + t->after, leaf});
        return;
      }
      if (label == "loadChats") listStarts.push_back(clockNow);
      if (label.starts_with("loadMsgs:")) pageStarts.push_back(clockNow);
      if (label == "loadChats" || label.starts_with("loadMsgs:")) {
        pending.push_back({clockNow + latency, leaf});
        mostInFlight = std::max(mostInFlight, inFlight());
      }
    });
  }
  int inFlight() const {
    return static_cast<int>(std::ranges::count_if(
        pending, [](const Pending& p) { return !effects<LoadMsgs>(p.cmd).empty(); }));
  }
  // Everything due up to `t`, in time order.
  void until(Time t) {
    for (;;) {
      auto next = std::ranges::min_element(pending, {}, &Pending::at);
      if (next == pending.end() || next->at > t) break;
      const Pending p = *next;
      pending.erase(next);
      clockNow = p.at;
      std::optional<Msg> msg = outcome(p.cmd);
      if (msg) run(update(std::move(*msg)), latency);
    }
    clockNow = t;
  }
  void event(const std::string& cid) {
    wsEventMsg ev;
    ev.Type = "message";
    ev.CID = cid;
    run(update(ev), latency);
  }

  struct Pending {
    Time at;
    Cmd cmd;
  };
  std::vector<Pending> pending;
  std::chrono::milliseconds latency = 50ms;
  std::vector<Time> listStarts, pageStarts;
  int mostInFlight = 0;
};

// Events 100 ms apart for five seconds: no event waits more than a second
// (and the load's way) for a list load that starts after it, and the open
// chat's page is loaded at most four times a second, one at a time.
TEST_F(Loads, AStreamIsFollowed) {
  const Time start = clockNow;
  std::vector<Time> events;
  for (int i = 0; i < 50; ++i) {
    until(start + i * 100ms);
    events.push_back(clockNow);
    event(i % 2 ? "a" : "b");
  }
  until(start + 7s);
  for (const Time e : events) {
    const auto answered = std::ranges::find_if(listStarts, [&](Time s) { return s > e; });
    ASSERT_NE(answered, listStarts.end());
    EXPECT_LE(*answered - e, 1s) << (e - start) / 1ms << " ms";
  }
  for (std::size_t i = 0; i + 4 < pageStarts.size(); ++i)
    EXPECT_GE(pageStarts[i + 4] - pageStarts[i], 1s) << i;
  EXPECT_EQ(mostInFlight, 1);
  EXPECT_GT(pageStarts.back(), events.back());  // the last state is fetched
}

// A burst: one list load, 250 ms after its last event.
TEST_F(Loads, ABurstGivesOneLoadAfterItsLastEvent) {
  const Time start = clockNow;
  for (auto at : {0ms, 40ms, 90ms, 150ms}) {
    until(start + at);
    event("b");
  }
  until(start + 3s);
  EXPECT_EQ(listStarts, std::vector<Time>{start + 400ms});
  EXPECT_TRUE(pageStarts.empty());
}

// Events while a load is in flight, or within 250 ms of a page load's
// start, lead to exactly one more load, when that becomes possible.
TEST_F(Loads, WhatComesMeanwhileIsOneMoreLoad) {
  latency = 600ms;
  const Time start = clockNow;
  event("a");  // the page at once
  EXPECT_EQ(pageStarts, std::vector<Time>{start});
  for (auto at : {100ms, 200ms, 300ms, 400ms}) {
    until(start + at);
    event("a");
  }
  until(start + 5s);
  // The list: one at 250 ms after the burst's end, one more for what came
  // while it was away. The page: one for everything asked in flight.
  EXPECT_EQ(listStarts, (std::vector<Time>{start + 650ms}));
  EXPECT_EQ(pageStarts, (std::vector<Time>{start, start + 600ms}));

  latency = 10ms;
  const Time later = clockNow;
  event("a");  // at once, 10 ms on the way
  until(later + 100ms);
  event("a");  // within 250 ms of the start: waits for them
  event("a");
  until(later + 2s);
  EXPECT_EQ(pageStarts.size(), 4u);
  EXPECT_EQ(pageStarts[3], later + 250ms);
}

// A page asked for earlier that comes after a later one is not shown over
// it.
TEST_F(Loads, AnEarlierAnswerIsNotDrawnOverALaterOne) {
  auto pageWith = [](std::string id, std::uint64_t seq) {
    auto resp = std::make_shared<MessagesResp>();
    resp->Chat.ID = "a";
    resp->Messages = {message(id, "u_anya", kNow, id)};
    return msgsMsg{"a", resp, std::nullopt, seq};
  };
  // Opened again while its first load is away: both are in flight.
  pending.clear();
  m->openChat("b");
  const Cmd first = m->openChat("a");
  const Cmd second = m->openChat("a");
  ASSERT_EQ(labels(first), V{"loadMsgs:a"});
  ASSERT_EQ(labels(second), V{"loadMsgs:a"});
  const auto newer = std::get<msgsMsg>(*outcome(second)).seq;
  const auto older = std::get<msgsMsg>(*outcome(first)).seq;
  ASSERT_LT(older, newer);
  update(pageWith("новое", newer));
  update(pageWith("старое", older));
  ASSERT_EQ(m->conv.messages().size(), 1u);
  EXPECT_EQ(m->conv.messages()[0].ID, "новое");
}

// However many events come at once, the loop holds at most one timer and
// one load of each kind.
TEST_F(Loads, AStormHoldsABoundedNumberOfTimersAndLoads) {
  for (int i = 0; i < 10000; ++i)
    event(i % 3 ? "b" : "a");
  EXPECT_LE(pending.size(), 4u);
  until(clockNow + 5s);
  EXPECT_LE(listStarts.size(), 2u);
  EXPECT_LE(pageStarts.size(), 2u);
}

}  // namespace
}  // namespace nemta::tui::testing

namespace nemta::tui::testing {
namespace {

TEST(FindQueue, OneQueryAtATimeAndTheLatestTextNext) {
  FindQueue q;
  EXPECT_EQ(q.ask("п"), (FindStored{"п", 1}));
  // Typed while it runs: only the last text goes, once it is back.
  EXPECT_FALSE(q.ask("пр"));
  EXPECT_FALSE(q.ask("при"));
  EXPECT_FALSE(q.latest(1));  // a newer text waits: not shown
  EXPECT_EQ(q.answered(1), (FindStored{"при", 2}));
  EXPECT_FALSE(q.answered(1));  // late twice changes nothing
  EXPECT_TRUE(q.latest(2));
  EXPECT_FALSE(q.answered(2));
  // Closed while one runs: its answer is not shown, and the next query
  // still waits for it.
  EXPECT_EQ(q.ask("а"), (FindStored{"а", 3}));
  q.forget();
  EXPECT_FALSE(q.latest(3));
  EXPECT_FALSE(q.ask("б"));
  EXPECT_EQ(q.answered(3), (FindStored{"б", 4}));
  EXPECT_TRUE(q.latest(4));
}

}  // namespace
}  // namespace nemta::tui::testing
