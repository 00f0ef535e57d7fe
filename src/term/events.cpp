/*
 * Turns keys into their written names and back, both directions reading the same name tables from
 * the header.
 */
#include "term/events.hpp"

#include "text/utf8.hpp"

namespace nemta::term {

std::string Key::name() const {
  std::string out;
  // Table order fixes the prefix order: mods 5 gives "ctrl+shift+".
  for (const auto& [prefix, bit] : kModifierNames) {
    if (mods & bit) out += prefix;
  }
  switch (code) {
    case KeyCode::kNone:
      return out;
    case KeyCode::kRune:
      text::appendUtf8(out, rune);
      return out;
    case KeyCode::kFunction:
      return out + "f" + std::to_string(static_cast<unsigned>(rune));
    default:
      break;
  }
  for (const auto& [named, c] : kKeyNames) {
    if (c == code) return out + std::string(named);
  }
  return out;
}

KeyMsg::KeyMsg(std::string_view name, bool paste) : paste(paste) {
  if (paste) {
    // "[text]": the text between the brackets.
    if (name.starts_with('[')) name.remove_prefix(1);
    // One bracket goes from each end, so "[[a]]" pastes "[a]".
    if (name.ends_with(']')) name.remove_suffix(1);
    text = std::string(name);
    return;
  }
  // An unknown name raises no error; the key stays kNone.
  key = keyNamed(name).value_or(Key{});
}

}  // namespace nemta::term
