// What the terminal sends the program: keys, mouse reports and its size.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "text/utf8.hpp"

namespace nemta::term {

// A key: what it is, and the modifiers held with it. A character is a
// rune (Ctrl+J is the rune j with Ctrl); the rest have a code of their own.
enum class KeyCode : std::uint8_t {
  kNone,
  kRune,
  kEnter,
  kTab,
  kEsc,
  kBackspace,
  kDelete,
  kInsert,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDown,
  kFunction,  // F1 to F20, the number in `rune`
};

// The modifier bits, as xterm counts them.
inline constexpr std::uint8_t kWithShift = 1;
inline constexpr std::uint8_t kWithAlt = 2;
inline constexpr std::uint8_t kWithCtrl = 4;

struct Key {
  KeyCode code = KeyCode::kNone;
  char32_t rune = 0;
  std::uint8_t mods = 0;

  constexpr bool operator==(const Key&) const = default;
  // How tables and the help write it: "enter", "ctrl+c", "alt+j", "j", "Ж",
  // "pgdown", "f1"; modifiers in the order ctrl, alt, shift.
  std::string name() const;
};

// The names of the keys that are not characters.
inline constexpr std::pair<std::string_view, KeyCode> kKeyNames[] = {
    {"enter", KeyCode::kEnter},   {"tab", KeyCode::kTab},
    {"esc", KeyCode::kEsc},       {"backspace", KeyCode::kBackspace},
    {"delete", KeyCode::kDelete}, {"insert", KeyCode::kInsert},
    {"up", KeyCode::kUp},         {"down", KeyCode::kDown},
    {"left", KeyCode::kLeft},     {"right", KeyCode::kRight},
    {"home", KeyCode::kHome},     {"end", KeyCode::kEnd},
    {"pgup", KeyCode::kPgUp},     {"pgdown", KeyCode::kPgDown},
};
inline constexpr std::pair<std::string_view, std::uint8_t> kModifierNames[] = {
    {"ctrl+", kWithCtrl},
    {"alt+", kWithAlt},
    {"shift+", kWithShift},
};

// The key a name stands for; none for a name no key has.
constexpr std::optional<Key> keyNamed(std::string_view name) {
  Key k;
  for (bool more = true; more;) {
    more = false;
    for (const auto& [prefix, bit] : kModifierNames) {
      if (name.size() > prefix.size() && name.starts_with(prefix)) {
        k.mods |= bit;
        name.remove_prefix(prefix.size());
        more = true;
      }
    }
  }
  for (const auto& [named, code] : kKeyNames) {
    if (name == named) {
      k.code = code;
      return k;
    }
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
    int n = name[1] - '0';
    if (name.size() == 3) {
      if (name[2] < '0' || name[2] > '9') return std::nullopt;
      n = n * 10 + (name[2] - '0');
    }
    if (n > 20) return std::nullopt;
    k.code = KeyCode::kFunction;
    k.rune = static_cast<char32_t>(n);
    return k;
  }
  // One character, not a control.
  const text::Rune r = text::decodeRune(name, 0);
  if (!r.valid || r.size != name.size() || r.cp < 0x20) return std::nullopt;
  k.code = KeyCode::kRune;
  k.rune = r.cp;
  return k;
}

// The keys of a table's row, written as names between spaces ("j down");
// none stands for any other key. A name no key has does not compile.
class KeySet {
 public:
  constexpr KeySet() = default;
  consteval KeySet(const char* names)    // NOLINT: tables write their keys as text
      : KeySet(parse(names).value()) {}  // a name no key has stops the compile

  // The same at run time: none where a name is no key's.
  static constexpr std::optional<KeySet> parse(std::string_view names) {
    KeySet set;
    while (!names.empty()) {
      const std::size_t end = std::min(names.find(' '), names.size());
      const std::optional<Key> k = keyNamed(names.substr(0, end));
      if (!k || set.count_ == set.keys_.size()) return std::nullopt;
      set.keys_[set.count_++] = *k;
      names.remove_prefix(std::min(end + 1, names.size()));
    }
    return set;
  }

  constexpr const Key* begin() const { return keys_.data(); }
  constexpr const Key* end() const { return keys_.data() + count_; }
  constexpr std::size_t size() const { return count_; }
  constexpr bool empty() const { return count_ == 0; }
  constexpr bool contains(const Key& k) const {
    for (const Key& own : *this) {
      if (own == k) return true;
    }
    return false;
  }

 private:
  std::array<Key, 6> keys_{};
  std::size_t count_ = 0;
};

// A key as it came. A paste is one key with the pasted text, which no
// binding names.
struct KeyMsg {
  Key key;
  bool paste = false;
  std::string text;  // what was pasted

  KeyMsg() = default;
  explicit KeyMsg(Key k) : key(k) {}
  // From a name as tables write it ("ctrl+c", "Ж"), or the pasted text in
  // square brackets with `paste`: how tests and tools write keys.
  KeyMsg(std::string_view name, bool paste = false);  // NOLINT: a name is a key

  // The key's name; a paste's text in square brackets.
  std::string name() const { return paste ? "[" + text + "]" : key.name(); }
  bool operator==(const KeyMsg&) const = default;
};

enum class MouseButton { kNone, kLeft, kMiddle, kRight, kWheelUp, kWheelDown };
enum class MouseAction { kPress, kRelease, kMotion };

// Cell column and line, both from 0 at the top-left corner.
struct MouseMsg {
  int x = 0;
  int y = 0;
  MouseButton button = MouseButton::kNone;
  MouseAction action = MouseAction::kPress;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  bool operator==(const MouseMsg&) const = default;
};

struct WindowSizeMsg {
  int width = 0;
  int height = 0;

  bool operator==(const WindowSizeMsg&) const = default;
};

// The terminal's window gained or lost the keyboard focus; sent only by
// terminals that report it.
struct FocusMsg {
  bool focused = true;

  bool operator==(const FocusMsg&) const = default;
};

// The user asked the program to stop for a while (Ctrl+Z, or SIGTSTP from
// outside) where the system can stop it: the model saves what must not be
// lost and answers with Cmd::suspend().
struct SuspendMsg {};
// Taken up again after a stop, which may have lasted hours.
struct ResumeMsg {};

using InputEvent = std::variant<KeyMsg, MouseMsg, FocusMsg>;

}  // namespace nemta::term
