// libFuzzer target: no typing or pasting crashes the message field, lets it
// pass its limit, loses count of what the limit kept out, leaves the caret
// outside the text, lets a control character in (but a line break where the
// field takes several lines), or draws more rows than it says it takes or
// other than one caret.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "style/caret.hpp"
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
  // The first bytes set the limit, the lines, the rows and the width; the
  // rest is what the terminal sends.
  nemta::widget::TextInput field;
  field.charLimit = data[0] % 64;
  field.multiLine = (data[0] & 0x40) != 0;
  field.maxRows = 1 + (data[0] >> 7) * 4;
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
    if (field.leftOut() < 0 || field.leftOut() > static_cast<int>(key->name().size())) std::abort();
    // What was kept out is counted only where it would not have fitted: the
    // field is full, or short of full by a cluster that did not fit whole.
    if (field.leftOut() > 0 && field.length() + field.leftOut() <= field.charLimit) std::abort();
    if (!key->paste && field.length() > before + 1 && key->name().size() < 5) std::abort();
    const std::string value = field.value();
    if (!validUtf8(value)) std::abort();
    for (const char c : value) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 || u == 0x7f) && !(c == '\n' && field.multiLine)) std::abort();
    }
    const int rows = field.rowsShown();
    if (rows < 1 || rows > (field.multiLine ? field.maxRows : 1)) std::abort();
    const std::string view = field.view();
    if (std::ranges::count(view, '\n') + 1 > rows) std::abort();
    std::size_t carets = 0;
    for (std::size_t at = view.find(nemta::style::kCaret); at != std::string::npos;
         at = view.find(nemta::style::kCaret, at + 1))
      ++carets;
    if (carets != 1) std::abort();
  }
  return 0;
}
