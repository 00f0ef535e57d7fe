// libFuzzer target: no body may crash the JSON rules or the records'
// decoders, and whatever decodes must encode again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/json.hpp"
#include "api/records.hpp"

namespace {

struct Everything {
  nemta::MessagesResp Page;
  std::vector<nemta::Chat> Chats;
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
  (void)nemta::json::decode(body, all);
  (void)nemta::json::encode(all);
  if (auto v = nemta::json::parse(body)) (void)v->dump();
  return 0;
}
