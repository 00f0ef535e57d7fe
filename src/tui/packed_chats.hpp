// The chat list kept compact: the texts of every chat in one buffer, the
// rest in a small fixed row per chat. Ten thousand chats then take little
// more than their texts, in two allocations that go back whole when the
// next list replaces them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"

namespace nemta::tui {

class PackedChats {
 public:
  PackedChats() = default;
  explicit PackedChats(const std::vector<Chat>& chats) { assign(chats); }
  // These chats in place of the ones held; the memory held is reused when
  // it is of a like size, so that a reload of the same list takes no new.
  void assign(const std::vector<Chat>& chats);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // The chat at `i` as a record again.
  Chat at(std::size_t i) const;
  std::string_view id(std::size_t i) const { return text(i, kID); }
  std::string_view title(std::size_t i) const { return text(i, kTitle); }
  // Empty for a chat without a peer.
  std::string_view peerUsername(std::size_t i) const { return text(i, kPeerUsername); }
  bool hasPeer(std::size_t i) const { return (rows_[i].flags & kHasPeer) != 0; }
  std::int64_t unread(std::size_t i) const { return rows_[i].unread; }
  void setUnread(std::size_t i, std::int64_t count) { rows_[i].unread = count; }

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
    // Where each text ends in the buffer; the first starts where the last
    // of the row before ends. (Bodies are capped far below 4 GiB.)
    std::array<std::uint32_t, kTexts> ends{};
    std::uint8_t flags = 0;
  };

  std::string_view text(std::size_t i, Text which) const;

  std::vector<Row> rows_;
  std::string texts_;
};

}  // namespace nemta::tui
