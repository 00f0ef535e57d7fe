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

}  // namespace
}  // namespace nemta
