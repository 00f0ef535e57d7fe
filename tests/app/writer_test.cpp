// The disk writer: the latest state of a thing wins over one not yet
// written, things go in order, and a drain waits for all of it (bounded).
#include "app/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace nemta {
namespace {

using namespace std::chrono_literals;

struct Record {
  std::mutex mu;
  std::vector<std::string> written;
  void add(std::string s) {
    std::lock_guard lock(mu);
    written.push_back(std::move(s));
  }
};

TEST(Writer, TheLatestStateOfAThingWinsAndThingsKeepTheirOrder) {
  Record r;
  std::promise<void> release;
  std::promise<void> started;
  Writer w;
  w.put("a", [&, go = release.get_future().share()] {
    started.set_value();
    go.wait();
    r.add("a1");
  });
  started.get_future().wait();  // a1 is being written: what follows waits
  w.put("b", [&] { r.add("b1"); });
  w.put("a", [&] { r.add("a2"); });
  w.put("b", [&] { r.add("b2"); });
  w.put("a", [&] { r.add("a3"); });
  EXPECT_FALSE(w.drain(20ms));  // a1 holds it up
  release.set_value();
  EXPECT_TRUE(w.drain(10s));
  EXPECT_EQ(r.written, (std::vector<std::string>{"a1", "b2", "a3"}));
  EXPECT_TRUE(w.drain(0ms));  // nothing left
}

TEST(Writer, ItsEndWritesWhatWasHandedOver) {
  Record r;
  {
    Writer w;
    for (int i = 0; i < 100; ++i)
      w.put("thing " + std::to_string(i % 3), [&r, i] { r.add(std::to_string(i)); });
  }
  // Each thing's last state is on disk, whatever was replaced on the way.
  for (const char* last : {"97", "98", "99"})
    EXPECT_NE(std::ranges::find(r.written, last), r.written.end()) << last;
}

}  // namespace
}  // namespace nemta
