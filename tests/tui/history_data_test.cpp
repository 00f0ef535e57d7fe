// The loaded messages as data: what each page changes, with no layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/history.hpp"

namespace nemta::tui {
namespace {

Message msg(int i, std::string sender = "u1", std::string text = "") {
  Message m;
  m.ID = "m" + std::to_string(i);
  m.SenderID = std::move(sender);
  m.TS = 1'000'000 + i * 60;
  m.Text = text.empty() ? "текст " + std::to_string(i) : std::move(text);
  return m;
}

MessagesResp page(std::vector<Message> msgs, bool more) {
  MessagesResp p;
  p.Messages = std::move(msgs);
  p.HasMore = more;
  return p;
}

std::vector<Message> range(int from, int to) {
  std::vector<Message> out;
  for (int i = from; i < to; ++i)
    out.push_back(msg(i));
  return out;
}

std::vector<std::string> ids(const History& h) {
  std::vector<std::string> out;
  for (const Message& m : h.messages())
    out.push_back(m.ID);
  return out;
}

// Each later page against a first page of m10..m19 with older ones behind.
TEST(HistoryData, EachLatestPageSaysWhatItChanged) {
  struct Case {
    const char* what;
    std::vector<Message> later;
    bool more;
    HistoryChange want;
    std::vector<std::string> first3;  // of the result
    std::size_t size;
  };
  Message edited = msg(15, "u1", "исправлено");
  Message moved = msg(15);
  moved.TS -= 30;  // its time changed: its neighbours may group anew
  Message otherSender = msg(12, "u2");
  const Case cases[] = {
      {"the same page", range(10, 20), true, {}, {"m10", "m11", "m12"}, 10},
      {"two new", range(12, 22), true, {.appended = 2}, {"m10", "m11", "m12"}, 12},
      {"an edit", {edited}, true, {.edited = {5}}, {"m10", "m11", "m12"}, 10},
      {"a moved message", {moved}, true, {.reset = true}, {"m10", "m11", "m12"}, 10},
      {"another sender", {otherSender}, true, {.reset = true}, {"m10", "m11", "m12"}, 10},
      {"a new one dated before the last",
       {msg(30),
        [] {
          Message m = msg(31);
          m.TS = 1'000'000 + 15 * 60 + 1;
          return m;
        }()},
       false,
       {.reset = true, .appended = 2},
       {"m10", "m11", "m12"},
       12},
      {"a page with a gap", range(40, 50), true, {.reset = true}, {"m40", "m41", "m42"}, 10},
      {"emptied", {}, false, {.reset = true}, {}, 0},
  };
  for (const Case& c : cases) {
    History h;
    h.start(0);
    MessagesResp first = page(range(10, 20), true);
    EXPECT_TRUE(h.takeLatest(first).reset) << "a visit's first page is laid out whole";
    MessagesResp later = page(c.later, c.more);
    EXPECT_EQ(h.takeLatest(later), c.want) << c.what;
    std::vector<std::string> got = ids(h);
    got.resize(std::min<std::size_t>(3, got.size()));
    EXPECT_EQ(got, c.first3) << c.what;
    EXPECT_EQ(h.messages().size(), c.size) << c.what;
  }
}

TEST(HistoryData, OlderPagesGoInFrontUntilTheStartOrTheCap) {
  History h;
  h.start(0);
  MessagesResp latest = page(range(100, 110), true);
  (void)h.takeLatest(latest);
  ASSERT_TRUE(h.canLoadOlder());
  EXPECT_EQ(h.startLoadingOlder(), "m100");
  EXPECT_FALSE(h.canLoadOlder()) << "one request at a time";

  // Overlapping and newer ones in the answer are not older.
  MessagesResp older = page(range(95, 102), true);
  older.Messages.push_back(msg(200));
  EXPECT_EQ(h.takeOlder(older), (HistoryChange{.prepended = 5}));
  EXPECT_EQ(ids(h).front(), "m95");
  EXPECT_TRUE(h.canLoadOlder());

  // An answer that does not move back ends paging for the visit.
  (void)h.startLoadingOlder();
  MessagesResp same = page(range(95, 100), true);
  EXPECT_EQ(h.takeOlder(same), HistoryChange{});
  EXPECT_FALSE(h.canLoadOlder());
  EXPECT_FALSE(h.atStart());

  // The beginning of the chat.
  History g;
  g.start(0);
  MessagesResp l = page(range(10, 20), true);
  (void)g.takeLatest(l);
  (void)g.startLoadingOlder();
  MessagesResp first = page(range(0, 10), false);
  EXPECT_EQ(g.takeOlder(first).prepended, 10u);
  EXPECT_TRUE(g.atStart());
  EXPECT_FALSE(g.canLoadOlder());

  // The cap: what fits goes in, the newest of the page first.
  History c;
  c.start(0);
  const int n = static_cast<int>(History::kMaxMessages);
  MessagesResp full = page(range(100, 100 + n - 3), true);
  (void)c.takeLatest(full);
  (void)c.startLoadingOlder();
  MessagesResp more = page(range(90, 100), true);
  EXPECT_EQ(c.takeOlder(more).prepended, 3u);
  EXPECT_EQ(ids(c).front(), "m97");
  EXPECT_TRUE(c.capped());
  EXPECT_FALSE(c.canLoadOlder());
}

TEST(HistoryData, NewMessagesPastTheCapDropTheOldest) {
  History h;
  h.start(0);
  const int n = static_cast<int>(History::kMaxMessages);
  MessagesResp full = page(range(0, n), true);
  (void)h.takeLatest(full);
  MessagesResp latest = page(range(n - 5, n + 5), true);
  const HistoryChange change = h.takeLatest(latest);
  EXPECT_EQ(change.dropped, 5u);
  EXPECT_EQ(change.appended, 5u);
  EXPECT_TRUE(change.reset);
  EXPECT_EQ(ids(h).front(), "m5");
  EXPECT_EQ(h.messages().size(), History::kMaxMessages);
  EXPECT_TRUE(h.capped());
}

// The unread line goes above the first of the chat's unread messages, as
// the list counted them when the chat was opened, and is placed once a
// visit; opened again, it marks what is unread then.
TEST(HistoryData, TheUnreadLineIsPlacedByTheVisitsFirstPage) {
  struct Case {
    std::int64_t unread;
    std::string want;
  };
  for (const Case& c : {Case{0, ""}, Case{3, "m17"}, Case{10, "m10"}, Case{50, "m10"}}) {
    History h;
    h.start(c.unread);
    MessagesResp first = page(range(10, 20), true);
    (void)h.takeLatest(first);
    EXPECT_EQ(h.firstUnread(), c.want) << c.unread;
    MessagesResp later = page(range(15, 25), true);
    (void)h.takeLatest(later);
    EXPECT_EQ(h.firstUnread(), c.want) << "a later page leaves it where it is";
  }
  History h;
  h.start(3);
  MessagesResp first = page(range(10, 20), true);
  (void)h.takeLatest(first);
  h.reopen(0);
  MessagesResp again = page(range(10, 20), true);
  EXPECT_TRUE(h.takeLatest(again).reset);
  EXPECT_EQ(h.firstUnread(), "");
  h.reopen(2);
  MessagesResp newer = page(range(12, 22), true);
  (void)h.takeLatest(newer);
  EXPECT_EQ(h.firstUnread(), "m20");
  EXPECT_EQ(h.messages().size(), 12u) << "opened again, the loaded history stays";
}

}  // namespace
}  // namespace nemta::tui
