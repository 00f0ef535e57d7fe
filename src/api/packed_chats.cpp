#include "api/packed_chats.hpp"

#include <algorithm>

namespace nemta {

namespace {

// Large enough to be taken from the system and given back whole.
constexpr std::size_t kBlockSize = 256 * 1024;

}  // namespace

PackedChats::PackedChats(const std::vector<Chat>& chats) {
  for (const Chat& c : chats)
    push_back(c);
}

void PackedChats::clear() {
  rows_.clear();
  blocks_.clear();
}

void PackedChats::shrink_to_fit() {
  rows_.shrink_to_fit();
  if (!blocks_.empty()) blocks_.back().shrink_to_fit();
}

void PackedChats::push_back(const Chat& c) {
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
  std::size_t total = 0;
  for (const std::string* part : parts)
    total += part != nullptr ? part->size() : 0;
  std::string& block = room(total);
  Row row;
  row.lastTS = c.LastTS;
  row.unread = c.Unread;
  row.block = static_cast<std::uint32_t>(blocks_.size() - 1);
  row.start = static_cast<std::uint32_t>(block.size());
  for (std::size_t t = 0; t < kTexts; ++t) {
    if (parts[t] != nullptr) block += *parts[t];
    row.ends[t] = static_cast<std::uint32_t>(block.size() - row.start);
  }
  row.flags = static_cast<std::uint8_t>((c.IsGroup ? kIsGroup : 0) | (c.Peer ? kHasPeer : 0) |
                                        (c.Peer && c.Peer->Online ? kPeerOnline : 0) |
                                        (c.LastMine ? kLastMine : 0) | (c.Muted ? kMuted : 0) |
                                        (c.Pinned ? kPinned : 0) | (c.CanSend ? kCanSend : 0));
  rows_.push_back(row);
}

void PackedChats::appendFrom(const PackedChats& other, std::size_t i) {
  Row row = other.rows_[i];
  const std::uint32_t size = row.ends[kTexts - 1];
  std::string& block = room(size);
  block.append(std::string_view(other.blocks_[row.block]).substr(row.start, size));
  row.block = static_cast<std::uint32_t>(blocks_.size() - 1);
  row.start = static_cast<std::uint32_t>(block.size() - size);
  rows_.push_back(row);
}

std::string& PackedChats::room(std::size_t size) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    blocks_.emplace_back().reserve(std::max(kBlockSize, size));
  }
  return blocks_.back();
}

bool decodeValue(const json::Json& v, PackedChats& out) {
  std::vector<Chat> chats;
  if (v.is_null()) return true;
  const bool ok = json::decodeValue(v, chats);
  if (v.is_array()) out = PackedChats(chats);
  return ok;
}

json::Json encodeValue(const PackedChats& chats) {
  json::Json arr = json::Json::array();
  for (std::size_t i = 0; i < chats.size(); ++i)
    arr.push_back(json::encodeValue(chats.at(i)));
  return arr;
}

std::string_view PackedChats::text(std::size_t i, Text which) const {
  const Row& row = rows_[i];
  const std::uint32_t from = which > 0 ? row.ends[which - 1] : 0;
  return std::string_view(blocks_[row.block]).substr(row.start + from, row.ends[which] - from);
}

Chat PackedChats::at(std::size_t i) const {
  const Row& row = rows_[i];
  Chat c;
  c.ID = text(i, kID);
  c.Title = text(i, kTitle);
  c.Kind = text(i, kKind);
  c.IsGroup = (row.flags & kIsGroup) != 0;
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

}  // namespace nemta
