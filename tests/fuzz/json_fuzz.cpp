// libFuzzer target: no body may crash the JSON rules or the records'
// decoders, whatever decodes must encode again, and decoding in one pass
// over the text must give what decoding the document gives. Read as a
// chat list after another (the part before a 0x1E byte, else itself), a
// body must give what decoding it whole gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "api/chats_reader.hpp"
#include "api/packed_chats.hpp"
#include "api/records.hpp"
#include "json/json.hpp"
#include "support/json_events.hpp"

namespace {

struct Everything {
  nemta::MessagesResp Page;
  nemta::PackedChats Chats;
  nemta::Me Me;
  static constexpr auto jsonFields() {
    return std::array{
        nemta::json::field<&Everything::Page>("page"),
        nemta::json::field<&Everything::Chats>("chats"),
        nemta::json::field<&Everything::Me>("me"),
    };
  }
};

struct ListEnvelope {
  std::optional<bool> OK;
  std::string Error;
  std::string CSRF;
  static constexpr auto jsonFields() {
    return std::array{
        nemta::json::field<&ListEnvelope::OK>("ok"),
        nemta::json::field<&ListEnvelope::Error>("error"),
        nemta::json::field<&ListEnvelope::CSRF>("csrf"),
    };
  }
};

struct WholeList {
  nemta::PackedChats Chats;
  static constexpr auto jsonFields() {
    return std::array{nemta::json::field<&WholeList::Chats>("chats")};
  }
};

// The reader's answer for `after`, read after `before`, against the whole
// decode of `after`.
void readAgain(std::string_view before, std::string_view after) {
  nemta::ChatsReader reader;
  nemta::ChatList first;
  (void)reader.read(before, nullptr, first);
  nemta::ChatList second;
  ListEnvelope envelope;
  const nemta::json::Target env = nemta::json::target(envelope);
  const bool ok = reader.read(after, &env, second);
  WholeList whole;
  ListEnvelope wholeEnvelope;
  const nemta::json::Target wholeEnv = nemta::json::target(wholeEnvelope);
  const bool wholeOk = nemta::json::decodeInto(after, nemta::json::target(whole), &wholeEnv);
  if (ok != wholeOk) std::abort();
  if (!ok) return;
  if (nemta::json::encode(envelope) != nemta::json::encode(wholeEnvelope) ||
      nemta::encodeValue(*second.chats) != nemta::encodeValue(whole.Chats)) {
    std::abort();
  }
  // What is said to have come from the list before came from it as it was.
  if (second.change.compared()) {
    for (std::size_t i = 0; i < second.change.from.size(); ++i) {
      const std::uint32_t f = second.change.from[i];
      if (f != nemta::ChatsChange::kChanged &&
          nemta::json::encode(first.chats->at(f)) != nemta::json::encode(second.chats->at(i))) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  nemta::MessagesResp page;
  (void)nemta::json::decode(body, page);
  Everything all;
  const bool ok = nemta::json::decode(body, all);
  const std::string encoded = nemta::json::encode(all);
  Everything fromDocument;
  bool documentOk = false;
  if (auto v = nemta::json::parse(body)) {
    (void)v->dump();
    documentOk = nemta::json::decodeValue(*v, fromDocument);
  }
  if (ok != documentOk || encoded != nemta::json::encode(fromDocument)) std::abort();
  if (nemta::testing::comparable(body) &&
      nemta::testing::readerEvents(body) != nemta::testing::nlohmannEvents(body)) {
    std::abort();
  }
  const std::size_t split = body.find('\x1e');
  if (split == std::string_view::npos) {
    readAgain(body, body);
  } else {
    readAgain(body.substr(0, split), body.substr(split + 1));
  }
  return 0;
}
