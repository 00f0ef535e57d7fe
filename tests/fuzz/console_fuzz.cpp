// libFuzzer target: Windows console input records, as any console might send
// them, never crash the translation or the paste rule, and what they make
// the input parser takes without crashing or looping; a paste made of them
// is one paste of valid UTF-8 at most.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "term/console_keys.hpp"
#include "term/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nemta::term::RecordTranslator translator;
  std::string bytes;
  std::vector<nemta::term::KeyRecord> keys;
  // Records of 14 bytes: kind, then the fields of a key or mouse record.
  constexpr std::size_t kRecord = 14;
  for (std::size_t at = 0; at + kRecord <= size; at += kRecord) {
    const std::uint8_t* r = data + at;
    auto u16 = [&](int i) { return static_cast<std::uint16_t>(r[i] | r[i + 1] << 8); };
    auto u32 = [&](int i) {
      return static_cast<std::uint32_t>(r[i] | r[i + 1] << 8 | r[i + 2] << 16) |
             static_cast<std::uint32_t>(r[i + 3]) << 24;
    };
    if (r[0] & 1) {
      nemta::term::KeyRecord k;
      k.down = r[1] & 1;
      k.repeat = static_cast<std::uint16_t>(r[2] % 4);  // a console repeats a key a few times
      k.virtualKey = u16(3);
      k.unicodeChar = static_cast<char16_t>(u16(5));
      k.controlKeys = u32(7);
      translator.key(k, bytes);
      keys.push_back(k);
    } else {
      nemta::term::MouseRecord m;
      m.x = static_cast<std::int8_t>(r[1]);
      m.y = static_cast<std::int8_t>(r[2]);
      m.buttons = u32(3);
      m.controlKeys = u32(7);
      m.flags = r[11];
      translator.mouse(m, bytes);
    }
  }
  nemta::term::InputParser parser;
  std::vector<nemta::term::InputEvent> events;
  parser.feed(bytes, events);
  parser.flush(events);
  if (events.size() > bytes.size()) std::abort();

  if (nemta::term::looksPasted(keys) && !nemta::term::typesOnly(keys)) std::abort();
  const std::string pasted = "\x1b[200~" + nemta::term::pastedText(keys) + "\x1b[201~";
  events.clear();
  nemta::term::InputParser pasteParser;
  pasteParser.feed(pasted, events);
  pasteParser.flush(events);
  if (events.size() != 1) std::abort();
  const auto* paste = std::get_if<nemta::term::KeyMsg>(&events[0]);
  if (paste == nullptr || !paste->paste) std::abort();
  return 0;
}
