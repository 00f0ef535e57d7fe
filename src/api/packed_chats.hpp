// The chat list kept compact: the texts of the chats packed one after
// another in large blocks, the rest in a small fixed row per chat. Ten
// thousand chats then take little more than their texts, in a few large
// allocations that go back whole when the last list holding them goes. The
// answer's decoder fills it chat by chat, so the list never exists as
// records, and it grows without ever copying what it holds. A list made
// from another shares the blocks of the chats it takes from it, so that a
// list read again costs what changed; blocks are never changed once
// shared.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"

namespace nemta {

class PackedChats {
 public:
  PackedChats() = default;
  // A copy shares the blocks and adds to new ones.
  PackedChats(const PackedChats& other);
  PackedChats& operator=(const PackedChats& other);
  PackedChats(PackedChats&&) noexcept = default;
  PackedChats& operator=(PackedChats&&) noexcept = default;
  // From records, as tests and fakes give them.
  PackedChats(const std::vector<Chat>& chats);  // NOLINT: a list of chats is one
  PackedChats(std::initializer_list<Chat> chats) : PackedChats(std::vector<Chat>(chats)) {}

  void clear();
  void push_back(const Chat& c);
  // Chat `i` of `other` added as it is, its texts shared with `other`.
  void appendFrom(const PackedChats& other, std::size_t i);
  // Gives back what growing left unused.
  void shrink_to_fit();
  // Whether the blocks shared hold much more than this list's texts (the
  // chats that changed since left theirs behind), and the list copied
  // into blocks of its own.
  bool wasteful() const;
  PackedChats compacted() const;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The chat at `i` as a record again.
  Chat at(std::size_t i) const;
  std::string_view id(std::size_t i) const { return text(i, kID); }
  std::string_view title(std::size_t i) const { return text(i, kTitle); }
  // Empty for a chat without a peer.
  std::string_view peerUsername(std::size_t i) const { return text(i, kPeerUsername); }
  bool hasPeer(std::size_t i) const { return (row(i).flags & kHasPeer) != 0; }
  std::string_view preview(std::size_t i) const { return text(i, kPreview); }
  std::string_view draft(std::size_t i) const { return text(i, kDraft); }
  bool muted(std::size_t i) const { return (row(i).flags & kMuted) != 0; }
  bool isGroup(std::size_t i) const { return (row(i).flags & kIsGroup) != 0; }
  std::int64_t unread(std::size_t i) const { return row(i).unread; }
  std::int64_t lastTS(std::size_t i) const { return row(i).lastTS; }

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

  // Rows in chunks of a fixed size: growing never copies them, and a chunk
  // is small enough to come from the heap rather than fresh pages.
  static constexpr std::size_t kRowsPerChunk = 1024;
  const Row& row(std::size_t i) const { return rows_[i / kRowsPerChunk][i % kRowsPerChunk]; }
  void pushRow(const Row& r);

  std::string_view text(std::size_t i, Text which) const;
  // Room for `size` more bytes of texts, in the last block when it is this
  // list's own and has the room, else in a new one.
  std::string& room(std::size_t size);
  // The index of `block` among this list's, added when new.
  std::uint32_t blockIndex(const std::shared_ptr<std::string>& block);

  std::vector<std::vector<Row>> rows_;
  std::size_t size_ = 0;
  // Each filled up to the capacity it was made with, never moved; shared
  // with the lists made from this one.
  std::vector<std::shared_ptr<std::string>> blocks_;
  bool ownTail_ = false;          // the last block is this list's own, still filling
  std::uint32_t lastShared_ = 0;  // the block the chat added last came from
  std::size_t held_ = 0;          // the capacity of the blocks
  std::size_t texts_ = 0;         // the bytes of this list's own texts in them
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
