// What the terminal sends the program: keys, mouse reports and its size.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

namespace nemta::term {

// Calls `f` with each key name in `keys`, names between spaces: how the key
// tables write a binding's keys ("j down").
template <class F>
void eachKeyName(std::string_view keys, F&& f) {
  while (!keys.empty()) {
    const std::size_t end = std::min(keys.find(' '), keys.size());
    f(keys.substr(0, end));
    keys.remove_prefix(std::min(end + 1, keys.size()));
  }
}

// Whether `k` is one of the key names in `keys`.
inline bool namesKey(std::string_view keys, std::string_view k) {
  bool found = false;
  eachKeyName(keys, [&](std::string_view name) { found = found || name == k; });
  return found;
}

// A key by the name the screen matches on: "enter", "ctrl+c", "alt+j", "j",
// "Ж", "pgdown", … A paste is one key whose name is its text in square
// brackets, so it never matches a command key.
struct KeyMsg {
  std::string name;
  bool paste = false;  // name is "[" + pasted text + "]"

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
