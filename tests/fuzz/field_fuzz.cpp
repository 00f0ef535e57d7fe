// libFuzzer target: no typing or pasting crashes the message field, lets it
// pass its limit, loses count of what the limit kept out, or leaves the
// caret outside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "term/input.hpp"
#include "text/utf8.hpp"
#include "widget/textinput.hpp"

namespace {

bool validUtf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    const nemta::text::Rune r = nemta::text::decodeRune(s, at);
    if (!r.valid) return false;
    at += r.size;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first bytes set the limit and the width; the rest is what the
  // terminal sends.
  nemta::widget::TextInput field;
  field.charLimit = data[0] % 64;
  field.setWidth(data[1] % 32);
  field.focus();
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  nemta::term::InputParser parser;
  std::vector<nemta::term::InputEvent> events;
  parser.feed(bytes, events);
  parser.flush(events);
  for (const auto& e : events) {
    const auto* key = std::get_if<nemta::term::KeyMsg>(&e);
    if (key == nullptr) continue;
    const int before = field.length();
    field.update(*key);
    if (field.charLimit > 0 && field.length() > field.charLimit) std::abort();
    if (field.position() < 0 || field.position() > field.length()) std::abort();
    if (field.leftOut() < 0 || field.leftOut() > static_cast<int>(key->name.size())) std::abort();
    // What was kept out is counted only where the field is full.
    if (field.leftOut() > 0 && field.length() != field.charLimit) std::abort();
    if (!key->paste && field.length() > before + 1 && key->name.size() < 5) std::abort();
    if (!validUtf8(field.value())) std::abort();
    (void)field.view();
  }
  return 0;
}
