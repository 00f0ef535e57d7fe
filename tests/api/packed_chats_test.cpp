// The compact chat list gives back every chat exactly as it was decoded.
#include "api/packed_chats.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace nemta {
namespace {

TEST(PackedChats, EveryChatComesBackWhole) {
  std::vector<Chat> chats(4);
  chats[0] = {.ID = "c1",
              .Title = "Аня Смирнова",
              .Kind = "private",
              .IsGroup = false,
              .Peer = Peer{.ID = "u1", .Username = "anya", .Online = true},
              .Preview = "Привет 🙂",
              .LastID = "m9",
              .LastMine = true,
              .LastTS = 1700000000,
              .Unread = 3,
              .Muted = false,
              .Pinned = true,
              .Draft = "",
              .CanSend = true};
  chats[1] = {.ID = "c2",
              .Title = "",
              .Kind = "group",
              .IsGroup = true,
              .Peer = std::nullopt,
              .Preview = std::string(300000, 'x'),  // more than a block
              .LastID = "",
              .LastMine = false,
              .LastTS = -5,
              .Unread = 0,
              .Muted = true,
              .Pinned = false,
              .Draft = "черновик",
              .CanSend = false};
  chats[2].ID = "c3";      // everything else empty or zero
  chats[3] = chats[0];     // the same again, after the others
  chats[3].Peer = Peer{};  // a peer with empty texts is still a peer

  const PackedChats packed(chats);
  ASSERT_EQ(packed.size(), chats.size());
  for (std::size_t i = 0; i < chats.size(); ++i) {
    EXPECT_EQ(json::encode(packed.at(i)), json::encode(chats[i])) << i;
    EXPECT_EQ(packed.id(i), chats[i].ID);
    EXPECT_EQ(packed.title(i), chats[i].Title);
    EXPECT_EQ(packed.hasPeer(i), chats[i].Peer.has_value());
  }
  EXPECT_EQ(packed.peerUsername(0), "anya");
  EXPECT_EQ(packed.peerUsername(1), "");

  // Copied chat by chat, in another order, the large one filling a block.
  PackedChats copied;
  for (const std::size_t i : {3u, 1u, 1u, 0u, 2u})
    copied.appendFrom(packed, i);
  ASSERT_EQ(copied.size(), 5u);
  EXPECT_EQ(json::encode(copied.at(0)), json::encode(chats[3]));
  EXPECT_EQ(json::encode(copied.at(1)), json::encode(chats[1]));
  EXPECT_EQ(json::encode(copied.at(2)), json::encode(chats[1]));
  EXPECT_EQ(json::encode(copied.at(3)), json::encode(chats[0]));
  EXPECT_EQ(json::encode(copied.at(4)), json::encode(chats[2]));
  EXPECT_TRUE(PackedChats().empty());
}

// Lists made one from another share their blocks: none writes into a block
// another reads, and what the shared blocks hold beyond a list's own texts
// stays bounded.
TEST(PackedChats, ListsMadeFromOthersShareWithoutTouching) {
  auto chat = [](int i, std::string_view preview) {
    Chat c;
    c.ID = "c" + std::to_string(i);
    c.Title = "Чат " + std::to_string(i);
    c.Preview = std::string(preview) + std::string(200, 'x');
    c.Unread = i;
    return c;
  };
  std::vector<Chat> want;
  for (int i = 0; i < 2000; ++i)
    want.push_back(chat(i, "первое"));
  PackedChats list(want);
  list.shrink_to_fit();

  // A copy grows into blocks of its own.
  PackedChats copy = list;
  copy.push_back(chat(-1, "в копии"));
  list.push_back(chat(-2, "в оригинале"));
  EXPECT_EQ(copy.at(2000).Preview, chat(-1, "в копии").Preview);
  EXPECT_EQ(list.at(2000).Preview, chat(-2, "в оригинале").Preview);
  EXPECT_EQ(json::encode(copy.at(1999)), json::encode(want[1999]));
  list = PackedChats(want);
  list.shrink_to_fit();

  // Round after round some chats change: the next list takes them from a
  // small list of their own and the rest from the last, until what it holds
  // is mostly left behind; then it is copied whole.
  bool compactedOnce = false;
  for (std::size_t round = 0; round < 100; ++round) {
    const std::size_t first = (round * 370) % 1960;
    PackedChats fresh;
    for (std::size_t i = first; i < first + 40; ++i) {
      want[i] = chat(static_cast<int>(i), "раунд " + std::to_string(round));
      fresh.push_back(want[i]);
    }
    fresh.shrink_to_fit();
    PackedChats next;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (i >= first && i < first + 40) {
        next.appendFrom(fresh, i - first);
      } else {
        next.appendFrom(list, i);
      }
    }
    if (next.wasteful()) {
      next = next.compacted();
      EXPECT_FALSE(next.wasteful());
      compactedOnce = true;
    }
    list = std::move(next);
  }
  EXPECT_TRUE(compactedOnce);
  ASSERT_EQ(list.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(json::encode(list.at(i)), json::encode(want[i])) << i;
}

}  // namespace
}  // namespace nemta
