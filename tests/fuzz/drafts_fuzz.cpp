// libFuzzer target: no drafts file crashes the reader, one that is not the
// user's gives nothing, and what was read is written back and read again
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/drafts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const nemta::Drafts drafts = nemta::decodeDrafts(input, "u_me");
  if (!nemta::decodeDrafts(input, "").empty()) std::abort();
  const std::string again = nemta::encodeDrafts("u_me", drafts);
  if (nemta::decodeDrafts(again, "u_me") != drafts) std::abort();
  return 0;
}
