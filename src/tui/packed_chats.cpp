/*
 * Packs a list of chats into one string of texts and an array of rows, and unpacks them again.
 * assign() appends each chat's texts in a set order and notes where each one ends; text() finds a
 * start from the end before it, and at() rebuilds a whole chat. Views from text() hold only until
 * the next assign().
 */
#include "tui/packed_chats.hpp"

namespace nemta::tui {

namespace {

// Empties `v` and makes room for `n`; memory far larger than that goes.
template <class V>
void refill(V& v, std::size_t n) {
  // For n = 10 the limit is 84: a capacity of 85 is given back by the swap, while 84 is kept for
  // reuse.
  if (v.capacity() > 2 * n + 64) {
    V().swap(v);
  } else {
    v.clear();
  }
  v.reserve(n);
}

}  // namespace

void PackedChats::assign(const std::vector<Chat>& chats) {
  std::size_t total = 0;
  for (const Chat& c : chats) {
    total += c.ID.size() + c.Title.size() + c.Kind.size() + c.Preview.size() + c.LastID.size() +
             c.Draft.size();
    if (c.Peer) total += c.Peer->ID.size() + c.Peer->Username.size();
  }
  refill(texts_, total);
  refill(rows_, chats.size());
  for (const Chat& c : chats) {
    Row row;
    row.lastTS = c.LastTS;
    row.unread = c.Unread;
    // The order must be that of Text, whose values index `ends`.
    const std::string* const parts[kTexts] = {
        &c.ID,
        &c.Title,
        &c.Kind,
        &c.Preview,
        &c.LastID,
        &c.Draft,
        c.Peer ? &c.Peer->ID : nullptr,
        c.Peer ? &c.Peer->Username : nullptr,
    };
    for (std::size_t t = 0; t < kTexts; ++t) {
      if (parts[t] != nullptr) texts_ += *parts[t];
      // Set for an absent peer too: the end repeats the one before, so the text reads as empty.
      row.ends[t] = static_cast<std::uint32_t>(texts_.size());
    }
    row.flags = static_cast<std::uint8_t>((c.IsGroup ? kIsGroup : 0) | (c.Peer ? kHasPeer : 0) |
                                          (c.Peer && c.Peer->Online ? kPeerOnline : 0) |
                                          (c.LastMine ? kLastMine : 0) | (c.Muted ? kMuted : 0) |
                                          (c.Pinned ? kPinned : 0) | (c.CanSend ? kCanSend : 0));
    rows_.push_back(row);
  }
}

std::string_view PackedChats::text(std::size_t i, Text which) const {
  const Row& row = rows_[i];
  std::uint32_t from = 0;
  // With ends 2 and 5, the second text starts at 2 and is 3 long. A row's first text starts where
  // the row before ended.
  if (which > 0) {
    from = row.ends[which - 1];
  } else if (i > 0) {
    from = rows_[i - 1].ends[kTexts - 1];
  }
  return std::string_view(texts_).substr(from, row.ends[which] - from);
}

Chat PackedChats::at(std::size_t i) const {
  const Row& row = rows_[i];
  Chat c;
  c.ID = text(i, kID);
  c.Title = text(i, kTitle);
  c.Kind = text(i, kKind);
  c.IsGroup = (row.flags & kIsGroup) != 0;
  // The flag tells a chat without a peer from one whose peer has empty texts.
  if ((row.flags & kHasPeer) != 0) {
    c.Peer = Peer{.ID = std::string(text(i, kPeerID)),
                  .Username = std::string(text(i, kPeerUsername)),
                  .Online = (row.flags & kPeerOnline) != 0};
  }
  c.Preview = text(i, kPreview);
  c.LastID = text(i, kLastID);
  c.LastMine = (row.flags & kLastMine) != 0;
  c.LastTS = row.lastTS;
  c.Unread = row.unread;
  c.Muted = (row.flags & kMuted) != 0;
  c.Pinned = (row.flags & kPinned) != 0;
  c.Draft = text(i, kDraft);
  c.CanSend = (row.flags & kCanSend) != 0;
  return c;
}

}  // namespace nemta::tui
