// The chat list kept compact: the texts of the chats packed one after
// another in large blocks, the rest in a small fixed row per chat. Ten
// thousand chats then take little more than their texts, in a few large
// allocations that go back whole when the next list replaces them. The
// answer's decoder fills it chat by chat, so the list never exists as
// records, and it grows without ever copying what it holds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"

namespace nemta {

class PackedChats {
 public:
  PackedChats() = default;
  // From records, as tests and fakes give them.
  PackedChats(const std::vector<Chat>& chats);  // NOLINT: a list of chats is one
  PackedChats(std::initializer_list<Chat> chats) : PackedChats(std::vector<Chat>(chats)) {}

  void clear();
  void push_back(const Chat& c);
  // Chat `i` of `other` added as it is, without making a record of it.
  void appendFrom(const PackedChats& other, std::size_t i);
  // Gives back what growing left unused.
  void shrink_to_fit();

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // The chat at `i` as a record again.
  Chat at(std::size_t i) const;
  std::string_view id(std::size_t i) const { return text(i, kID); }
  std::string_view title(std::size_t i) const { return text(i, kTitle); }
  // Empty for a chat without a peer.
  std::string_view peerUsername(std::size_t i) const { return text(i, kPeerUsername); }
  bool hasPeer(std::size_t i) const { return (rows_[i].flags & kHasPeer) != 0; }
  std::string_view preview(std::size_t i) const { return text(i, kPreview); }
  std::string_view draft(std::size_t i) const { return text(i, kDraft); }
  bool muted(std::size_t i) const { return (rows_[i].flags & kMuted) != 0; }
  std::int64_t unread(std::size_t i) const { return rows_[i].unread; }
  std::int64_t lastTS(std::size_t i) const { return rows_[i].lastTS; }

 private:
  enum Text : std::uint8_t {
    kID,
    kTitle,
    kKind,
    kPreview,
    kLastID,
    kDraft,
    kPeerID,
    kPeerUsername,
    kTexts
  };
  enum Flag : std::uint8_t {
    kIsGroup = 1,
    kHasPeer = 2,
    kPeerOnline = 4,
    kLastMine = 8,
    kMuted = 16,
    kPinned = 32,
    kCanSend = 64,
  };
  struct Row {
    std::int64_t lastTS = 0;
    std::int64_t unread = 0;
    std::uint32_t block = 0;  // the block of its texts
    std::uint32_t start = 0;  // where they start in it
    // Where each text ends, from `start`.
    std::array<std::uint32_t, kTexts> ends{};
    std::uint8_t flags = 0;
  };

  std::string_view text(std::size_t i, Text which) const;
  // Room for `size` more bytes of texts, in the last block or a new one.
  std::string& room(std::size_t size);

  std::deque<Row> rows_;
  // Each filled up to the capacity it was made with, never moved.
  std::vector<std::string> blocks_;
};

// Decoding and encoding as a list of chats, by the rules of json/json.hpp.
bool decodeValue(const json::Json& v, PackedChats& out);
json::Json encodeValue(const PackedChats& chats);

namespace json::detail {

// Filled as a vector: each chat decoded on the side, then packed.
template <>
struct Ops<PackedChats> {
  static void clear(void* at) { static_cast<PackedChats*>(at)->clear(); }
  static SideValue make(void*) { return makeSide<Chat>(); }
  static void commit(void* at, void* temp, std::string&) {
    static_cast<PackedChats*>(at)->push_back(*static_cast<const Chat*>(temp));
  }
  static constexpr TypeOps table{.kind = TypeOps::Kind::Vector,
                                 .clear = &clear,
                                 .inner = &Ops<Chat>::table,
                                 .make = &make,
                                 .commit = &commit};
};

}  // namespace json::detail

}  // namespace nemta
