// libFuzzer target: no body may crash the JSON rules or the records'
// decoders, whatever decodes must encode again, and decoding in one pass
// over the text must give what decoding the document gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
  return 0;
}
