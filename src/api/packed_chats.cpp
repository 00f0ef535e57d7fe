/*
 * Packs chat records into large text blocks plus fixed-size rows, and rebuilds records from them
 * on demand. push_back() gets a block from room(), appends the texts and notes where each ends;
 * text() cuts them out again by those ends. appendFrom() shares the other list's block by pointer
 * instead of copying. held_ and texts_ track block capacity against text in use, which wasteful()
 * compares and compacted() brings back in line.
 */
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

// ownTail_ stays false here, so the next push_back() opens a new block instead of writing into one
// the other list may still be filling.
PackedChats::PackedChats(const PackedChats& other)
    : rows_(other.rows_),
      size_(other.size_),
      blocks_(other.blocks_),
      held_(other.held_),
      texts_(other.texts_) {}

PackedChats& PackedChats::operator=(const PackedChats& other) {
  // The copy is finished before the move, so an exception while copying leaves this list as it
  // was.
  if (this != &other) *this = PackedChats(other);
  return *this;
}

void PackedChats::clear() {
  *this = PackedChats();
}

void PackedChats::shrink_to_fit() {
  if (!rows_.empty()) rows_.back().shrink_to_fit();
  if (ownTail_) {
    held_ -= blocks_.back()->capacity();
    blocks_.back()->shrink_to_fit();
    held_ += blocks_.back()->capacity();
  }
}

void PackedChats::pushRow(const Row& r) {
  // Chunks start at sizes 0, 1024, 2048 and so on, which row() relies on: row 1500 is chunk 1,
  // slot 476.
  if (size_ % kRowsPerChunk == 0) rows_.emplace_back().reserve(kRowsPerChunk);
  rows_.back().push_back(r);
  ++size_;
  texts_ += r.ends[kTexts - 1];
}

void PackedChats::push_back(const Chat& c) {
  // The order must be that of the Text enum, whose values index Row::ends.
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
  // Measured up front because a row names a single block: all its texts must fit there without the
  // string reallocating.
  std::size_t total = 0;
  for (const std::string* part : parts)
    total += part != nullptr ? part->size() : 0;
  std::string& block = room(total);
  Row row;
  row.lastTS = c.LastTS;
  row.unread = c.Unread;
  row.block = static_cast<std::uint32_t>(blocks_.size() - 1);
  row.start = static_cast<std::uint32_t>(block.size());
  // Ends count from the row's start: "c1", "Ann", "dm" give 2, 5, 7. A missing peer repeats the
  // previous end, which reads back as empty text.
  for (std::size_t t = 0; t < kTexts; ++t) {
    if (parts[t] != nullptr) block += *parts[t];
    row.ends[t] = static_cast<std::uint32_t>(block.size() - row.start);
  }
  row.flags = static_cast<std::uint8_t>((c.IsGroup ? kIsGroup : 0) | (c.Peer ? kHasPeer : 0) |
                                        (c.Peer && c.Peer->Online ? kPeerOnline : 0) |
                                        (c.LastMine ? kLastMine : 0) | (c.Muted ? kMuted : 0) |
                                        (c.Pinned ? kPinned : 0) | (c.CanSend ? kCanSend : 0));
  pushRow(row);
}

void PackedChats::appendFrom(const PackedChats& other, std::size_t i) {
  Row r = other.row(i);
  // A block index means something only within its own list, so it is translated; start and ends
  // stay valid because the block is the same.
  r.block = blockIndex(other.blocks_[r.block]);
  pushRow(r);
}

std::uint32_t PackedChats::blockIndex(const std::shared_ptr<std::string>& block) {
  // Chats mostly come in the order of their blocks: the one before, else the
  // last ones first.
  if (lastShared_ < blocks_.size() && blocks_[lastShared_] == block) return lastShared_;
  for (std::size_t k = blocks_.size(); k-- > 0;) {
    if (blocks_[k] == block) return lastShared_ = static_cast<std::uint32_t>(k);
  }
  lastShared_ = static_cast<std::uint32_t>(blocks_.size());
  blocks_.push_back(block);
  // The last block now belongs to another list too, so room() must not append to it.
  ownTail_ = false;
  // Counts the whole capacity even if one chat uses the block.
  held_ += block->capacity();
  return static_cast<std::uint32_t>(blocks_.size() - 1);
}

std::string& PackedChats::room(std::size_t size) {
  if (!ownTail_ || blocks_.back()->capacity() - blocks_.back()->size() < size) {
    blocks_.push_back(std::make_shared<std::string>());
    // Texts longer than kBlockSize get a block of their own size.
    blocks_.back()->reserve(std::max(kBlockSize, size));
    held_ += blocks_.back()->capacity();
    ownTail_ = true;
  }
  return *blocks_.back();
}

bool PackedChats::wasteful() const {
  // With 4 MiB of texts the limit is 5.25 MiB; the fixed part allows for a tail block that is
  // still mostly empty.
  return held_ > texts_ + texts_ / 4 + kBlockSize;
}

PackedChats PackedChats::compacted() const {
  PackedChats out;
  for (std::size_t i = 0; i < size_; ++i) {
    Row r = row(i);
    const std::uint32_t size = r.ends[kTexts - 1];
    std::string& block = out.room(size);
    // All texts of a chat move as one span, so the ends carry over and only block and start
    // change.
    block.append(std::string_view(*blocks_[r.block]).substr(r.start, size));
    r.block = static_cast<std::uint32_t>(out.blocks_.size() - 1);
    r.start = static_cast<std::uint32_t>(block.size() - size);
    out.pushRow(r);
  }
  out.shrink_to_fit();
  return out;
}

bool decodeValue(const json::Json& v, PackedChats& out) {
  std::vector<Chat> chats;
  if (v.is_null()) return true;
  const bool ok = json::decodeValue(v, chats);
  // An array replaces the list even when some member had the wrong type; null or another type
  // leaves it alone.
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
  const Row& r = row(i);
  // The view points into the block and must not outlive its buffer.
  const std::uint32_t from = which > 0 ? r.ends[which - 1] : 0;
  return std::string_view(*blocks_[r.block]).substr(r.start + from, r.ends[which] - from);
}

Chat PackedChats::at(std::size_t i) const {
  const Row& row = this->row(i);
  Chat c;
  c.ID = text(i, kID);
  c.Title = text(i, kTitle);
  c.Kind = text(i, kKind);
  c.IsGroup = (row.flags & kIsGroup) != 0;
  // The flag decides, since empty peer texts could also come from a peer with empty fields.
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
