// Console input records to VT bytes.
#include "term/console_keys.hpp"

#include <algorithm>
#include <optional>

#include "text/utf8.hpp"

namespace nemta::term {
namespace {

using namespace winkey;

// The xterm modifier parameter: 1 + shift 1 + alt 2 + ctrl 4.
int modifierParam(std::uint32_t keys) {
  int m = 1;
  if (keys & kShift) m += 1;
  if (keys & (kLeftAlt | kRightAlt)) m += 2;
  if (keys & (kLeftCtrl | kRightCtrl)) m += 4;
  return m;
}

// "ESC [ final" or "ESC [ 1 ; m final".
std::string letterSequence(char final, int mod) {
  std::string s = "\x1b[";
  if (mod > 1) s += "1;" + std::to_string(mod);
  s += final;
  return s;
}

// "ESC [ n ~" or "ESC [ n ; m ~".
std::string tildeSequence(int n, int mod) {
  std::string s = "\x1b[" + std::to_string(n);
  if (mod > 1) s += ";" + std::to_string(mod);
  s += '~';
  return s;
}

// The sequence of a key that has no character of its own.
std::optional<std::string> namedKey(std::uint16_t vk, std::uint32_t keys) {
  const int mod = modifierParam(keys);
  switch (vk) {
    case kUp:
      return letterSequence('A', mod);
    case kDown:
      return letterSequence('B', mod);
    case kRight:
      return letterSequence('C', mod);
    case kLeft:
      return letterSequence('D', mod);
    case kHome:
      return letterSequence('H', mod);
    case kEnd:
      return letterSequence('F', mod);
    case kInsert:
      return tildeSequence(2, mod);
    case kDelete:
      return tildeSequence(3, mod);
    case kPrior:
      return tildeSequence(5, mod);
    case kNext:
      return tildeSequence(6, mod);
    default:
      break;
  }
  if (vk >= kF1 && vk <= kF12) {
    const int n = vk - kF1 + 1;
    if (n <= 4) {
      const char final = static_cast<char>('P' + n - 1);
      return mod > 1 ? letterSequence(final, mod) : std::string("\x1bO") + final;
    }
    static constexpr int kTilde[] = {15, 17, 18, 19, 20, 21, 23, 24};  // F5 to F12
    return tildeSequence(kTilde[n - 5], mod);
  }
  return std::nullopt;
}

}  // namespace

void RecordTranslator::key(const KeyRecord& r, std::string& out) {
  const bool ctrl = r.controlKeys & (kLeftCtrl | kRightCtrl);
  const bool alt = r.controlKeys & (kLeftAlt | kRightAlt);
  const bool shift = r.controlKeys & kShift;
  // A character typed with Alt held down on the numeric pad arrives when Alt
  // is let go; every other key counts when pressed.
  const bool altComposed = !r.down && r.virtualKey == kMenu && r.unicodeChar != 0;
  if (!r.down && !altComposed) return;
  // Alt adds ESC, as terminals do; Ctrl with Alt is AltGr, which types.
  const std::string altPrefix = alt && !ctrl && !altComposed ? "\x1b" : "";

  std::string one;
  switch (r.virtualKey) {
    case kBack:
      one = altPrefix + (ctrl ? "\x08" : "\x7f");
      break;
    case kTab:
      one = shift ? std::string("\x1b[Z") : altPrefix + "\t";
      break;
    case kReturn:
      // Shift or Ctrl with Enter: a line break (LF, as Ctrl+J sends), since
      // the console keeps Alt+Enter for full screen.
      one = altPrefix + ((shift || ctrl) ? "\n" : "\r");
      break;
    case kEscape:
      one = "\x1b";
      break;
    default:
      if (r.unicodeChar != 0) {
        const char16_t c = r.unicodeChar;
        if (c >= 0xD800 && c <= 0xDBFF) {
          highSurrogate_ = c;  // the rest comes in the next record
          return;
        }
        char32_t cp = c;
        if (c >= 0xDC00 && c <= 0xDFFF) {
          if (highSurrogate_ == 0) return;  // half a pair: nothing to show
          cp = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (c - 0xDC00);
        }
        highSurrogate_ = 0;
        one = altPrefix;
        text::appendUtf8(one, cp);
      } else if (auto seq = namedKey(r.virtualKey, r.controlKeys)) {
        one = *seq;
      } else if (ctrl && r.virtualKey >= 'A' && r.virtualKey <= 'Z') {
        one = altPrefix + static_cast<char>(r.virtualKey - 'A' + 1);
      } else if (ctrl && r.virtualKey == kSpace) {
        one = altPrefix + std::string(1, '\0');
      } else {
        return;  // a modifier on its own, or a key with nothing to send
      }
  }
  for (int i = 0; i < std::max<int>(r.repeat, 1); ++i)
    out += one;
}

namespace {

bool isModifierKey(std::uint16_t vk) {
  return vk == 0x10 || vk == 0x11 || vk == kMenu || vk == 0x14 || (vk >= 0xA0 && vk <= 0xA5);
}

// A key record that types (its character), a line break, or neither.
enum class Typed { kNothing, kCharacter, kBreak, kOther };
Typed typedBy(const KeyRecord& r) {
  if (!r.down) return Typed::kNothing;
  if (r.unicodeChar == 0) return isModifierKey(r.virtualKey) ? Typed::kNothing : Typed::kOther;
  const bool ctrl = r.controlKeys & (kLeftCtrl | kRightCtrl);
  const bool alt = r.controlKeys & (kLeftAlt | kRightAlt);
  // Ctrl with Alt is AltGr, which types; either alone is a chord.
  if (ctrl != alt) return Typed::kOther;
  if (r.unicodeChar == u'\r' || r.unicodeChar == u'\n') return Typed::kBreak;
  if (r.unicodeChar == u'\t' || r.unicodeChar >= 0x20) return Typed::kCharacter;
  return Typed::kOther;  // ESC, a control character: a key of its own
}

}  // namespace

bool looksPasted(const std::vector<KeyRecord>& keys) {
  int chars = 0;
  bool afterBreak = false;
  bool textAfterBreak = false;
  for (const KeyRecord& r : keys) {
    switch (typedBy(r)) {
      case Typed::kNothing:
        break;
      case Typed::kOther:
        return false;
      case Typed::kBreak:
        chars += std::max<int>(r.repeat, 1);
        afterBreak = true;
        break;
      case Typed::kCharacter:
        // The low half of a pair is no character of its own.
        if (r.unicodeChar < 0xDC00 || r.unicodeChar > 0xDFFF) chars += std::max<int>(r.repeat, 1);
        textAfterBreak = textAfterBreak || afterBreak;
        break;
    }
  }
  return chars > kTypedAtOnce || textAfterBreak;
}

bool typesOnly(const std::vector<KeyRecord>& keys) {
  return std::ranges::none_of(keys, [](const KeyRecord& r) { return typedBy(r) == Typed::kOther; });
}

std::string pastedText(const std::vector<KeyRecord>& keys) {
  std::string out;
  char16_t high = 0;
  bool afterCR = false;
  for (const KeyRecord& r : keys) {
    const Typed t = typedBy(r);
    if (t != Typed::kCharacter && t != Typed::kBreak) continue;
    // CR LF (a Windows clipboard's line end) is one break.
    const bool lfAfterCR = afterCR && r.unicodeChar == u'\n';
    afterCR = r.unicodeChar == u'\r';
    if (lfAfterCR) continue;
    const char16_t c = r.unicodeChar;
    char32_t cp = c;
    if (c >= 0xD800 && c <= 0xDBFF) {
      high = c;
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
      if (high == 0) continue;
      cp = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (c - 0xDC00);
    }
    high = 0;
    if (t == Typed::kBreak) cp = U'\n';
    for (int i = 0; i < std::max<int>(r.repeat, 1); ++i)
      text::appendUtf8(out, cp);
  }
  return out;
}

void RecordTranslator::mouse(const MouseRecord& r, std::string& out) {
  int mods = 0;
  if (r.controlKeys & kShift) mods += 4;
  if (r.controlKeys & (kLeftAlt | kRightAlt)) mods += 8;
  if (r.controlKeys & (kLeftCtrl | kRightCtrl)) mods += 16;
  auto report = [&](int code, bool release) {
    out += "\x1b[<" + std::to_string(code + mods) + ";" + std::to_string(r.x + 1) + ";" +
           std::to_string(r.y + 1) + (release ? "m" : "M");
  };
  if (r.flags & kWheeled) {
    // The high word is the signed distance: forward (up) is positive.
    const auto delta = static_cast<std::int16_t>(r.buttons >> 16);
    report(delta > 0 ? 64 : 65, false);
    return;
  }
  constexpr std::pair<std::uint32_t, int> kButtons[] = {
      {kLeftButton, 0}, {kMiddleButton, 1}, {kRightButton, 2}};
  const std::uint32_t held = r.buttons & 0xFFFF;
  if (r.flags & kMoved) {
    for (const auto& [bit, code] : kButtons) {
      if (held & bit) {
        report(32 + code, false);  // motion while a button is held
        break;
      }
    }
  } else {
    for (const auto& [bit, code] : kButtons) {
      const bool was = buttons_ & bit;
      const bool is = held & bit;
      if (is && !was) report(code, false);
      if (!is && was) report(code, true);
    }
  }
  buttons_ = held;
}

}  // namespace nemta::term
