// libFuzzer target: no levels file crashes the reader, one that is not the
// user's gives nothing, and what was read is written back and read again
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/levels.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const nemta::Levels levels = nemta::decodeLevels(input, "u_me");
  if (!nemta::decodeLevels(input, "").empty()) std::abort();
  const std::string again = nemta::encodeLevels("u_me", levels);
  if (nemta::decodeLevels(again, "u_me") != levels) std::abort();
  return 0;
}
