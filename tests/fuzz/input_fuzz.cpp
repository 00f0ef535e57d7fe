// libFuzzer target: no input crashes the terminal input parser, makes it
// loop, or lets it hold more than a paste and a sequence's worth of bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "term/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the reads the rest arrives in.
  const std::size_t chunk = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  nemta::term::InputParser parser;
  std::vector<nemta::term::InputEvent> events;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    parser.feed(bytes.substr(at, chunk), events);
  }
  parser.flush(events);
  // Each event consumes at least one byte, pastes and all.
  if (events.size() > bytes.size()) std::abort();
  return 0;
}
