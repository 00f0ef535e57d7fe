// Windows console input records as the bytes a VT terminal would send, so
// the one input parser names every key alike on every system. Key records
// that carry a character (typed text, and whole VT sequences where the
// console sends them that way) pass as UTF-8, surrogate pairs joined; keys
// without one (arrows, Home, PgUp, F-keys, with Ctrl, Alt and Shift, as
// older consoles and wine deliver them) become their xterm sequences; mouse
// records become SGR reports. Plain data in, bytes out: it runs and is
// tested on every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nemta::term {

// The fields of a KEY_EVENT_RECORD that matter, with Windows' values.
struct KeyRecord {
  bool down = true;
  std::uint16_t repeat = 1;
  std::uint16_t virtualKey = 0;
  char16_t unicodeChar = 0;
  std::uint32_t controlKeys = 0;  // dwControlKeyState
};

// The fields of a MOUSE_EVENT_RECORD, the position relative to the window.
struct MouseRecord {
  int x = 0;
  int y = 0;
  std::uint32_t buttons = 0;      // dwButtonState
  std::uint32_t controlKeys = 0;  // dwControlKeyState
  std::uint32_t flags = 0;        // dwEventFlags
};

namespace winkey {
// Virtual-key codes and control-key state bits, as Windows defines them.
inline constexpr std::uint16_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B,
                               kSpace = 0x20, kPrior = 0x21, kNext = 0x22, kEnd = 0x23,
                               kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
                               kInsert = 0x2D, kDelete = 0x2E, kF1 = 0x70, kF12 = 0x7B,
                               kMenu = 0x12;
inline constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004,
                               kLeftCtrl = 0x0008, kShift = 0x0010;
// Mouse: buttons, and event flags.
inline constexpr std::uint32_t kLeftButton = 0x0001, kRightButton = 0x0002, kMiddleButton = 0x0004;
inline constexpr std::uint32_t kMoved = 0x0001, kDoubleClick = 0x0002, kWheeled = 0x0004;
}  // namespace winkey

// Typing and pasting look alike in a console without bracketed paste
// (wine's, and consoles that do not turn VT input on): a paste is key
// records too, Enter between its lines. What one read of the console's
// queue holds tells them apart: the loop reads at once when a key comes,
// so a person typing, however fast, leaves a key or two there, while a
// paste leaves its whole text. A read is a paste when it holds only keys
// that type characters (key-ups, Shift and the like aside; no arrow, no
// Ctrl or Alt chord) and either more than kTypedAtOnce characters or a
// line break with a character after it (typing ends a message with Enter;
// a paste has text after its breaks).
inline constexpr int kTypedAtOnce = 5;
bool looksPasted(const std::vector<KeyRecord>& keys);
// Whether every record types or does nothing: what goes on a paste when it
// arrives in more than one read.
bool typesOnly(const std::vector<KeyRecord>& keys);
// The characters the records type, in order: CR (Enter) as LF, pairs
// joined, controls but tab and line breaks left out.
std::string pastedText(const std::vector<KeyRecord>& keys);

class RecordTranslator {
 public:
  void key(const KeyRecord& record, std::string& out);
  void mouse(const MouseRecord& record, std::string& out);

 private:
  char16_t highSurrogate_ = 0;  // the first half of a pair, until the second
  std::uint32_t buttons_ = 0;   // mouse buttons held after the last record
};

}  // namespace nemta::term
