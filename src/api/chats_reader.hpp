// Reading the chat list again at the cost of what changed. The list comes
// whole every time, and between two reloads a handful of its thousands of
// chats differ. The reader keeps a hash of each chat's bytes from the last
// list; a new body is scanned for the chats' boundaries, only the chats
// whose bytes are new are decoded, and the others are copied from the last
// list as they are. The result is what decoding the whole body gives,
// record by record; a body the scan cannot vouch for is decoded whole.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "api/packed_chats.hpp"
#include "json/json.hpp"

namespace nemta {

// How a list differs from the one read before it.
struct ChatsChange {
  static constexpr std::uint32_t kChanged = 0xFFFFFFFF;
  // The version of the list compared with; 0 when there is none to go by:
  // the first list, one decoded whole, or one that gives an id twice.
  std::uint64_t base = 0;
  // For each chat of the new list, its index in the base when its bytes
  // were the same there; kChanged for one that changed or came.
  std::vector<std::uint32_t> from;

  bool compared() const { return base != 0; }
};

// A chat list as read, shared by the reader and the screen: nobody changes
// it once read.
struct ChatList {
  ChatList() = default;
  // A list from elsewhere (tests, fakes): nothing to compare with.
  ChatList(PackedChats list);  // NOLINT: a list is one
  ChatList(std::initializer_list<Chat> list) : ChatList(PackedChats(list)) {}
  ChatList(const std::vector<Chat>& list) : ChatList(PackedChats(list)) {}  // NOLINT

  std::shared_ptr<const PackedChats> chats;
  std::uint64_t version = 0;  // unique in the process, 0 for none
  ChatsChange change;
};

class ChatsReader {
 public:
  ChatsReader();

  // Decodes a chat-list answer as json::decodeInto decodes it into a record
  // whose "chats" is `out`'s list, `also` taking the top level's scalars,
  // and with the same result. On success the change is against the list
  // read last, which becomes this one.
  bool read(std::string_view body, const json::Target* also, ChatList& out);

 private:
  bool readWhole(std::string_view body, const json::Target* also, ChatList& out);
  // Against the last list; false when the body cannot be read so, and then
  // nothing has changed.
  struct Counts {
    std::size_t decoded = 0;  // changed or new
    std::size_t gone = 0;     // left the list (counted only while tracing)
  };
  bool readAgain(std::string_view body, const json::Target* also, ChatList& out, Counts& counts);
  // The list to compare the next with (none: decode it whole), its chats'
  // hashes, and whether it gives each id once.
  void keep(std::shared_ptr<const PackedChats> list, std::uint64_t version,
            std::vector<std::uint64_t> hashes, bool unique);
  std::uint32_t find(std::uint64_t hash) const;

  std::mutex mu_;  // one read at a time, whatever thread asks
  std::uint64_t seed_;
  std::shared_ptr<const PackedChats> last_;
  std::uint64_t lastVersion_ = 0;
  bool lastUnique_ = false;
  std::vector<std::uint64_t> hashes_;  // of each chat of last_, in its order
  std::vector<std::uint32_t> table_;   // index + 1 into hashes_, 0 for free
};

}  // namespace nemta
