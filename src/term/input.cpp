// Terminal input: control keys, CSI and SS3 sequences with modifiers, SGR
// and legacy mouse reports, bracketed paste and UTF-8 characters.
#include "term/input.hpp"

#include <array>
#include <charconv>
#include <optional>

#include "text/utf8.hpp"

namespace nemta::term {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";

struct Parsed {
  enum Kind { kEvent, kPasteStart, kDrop, kWait } kind;
  std::size_t len = 0;
  InputEvent event{};
};

Parsed key(std::size_t len, std::string name) {
  return {Parsed::kEvent, len, KeyMsg{std::move(name)}};
}
Parsed drop(std::size_t len) {
  return {Parsed::kDrop, len, {}};
}
Parsed wait() {
  return {Parsed::kWait, 0, {}};
}

bool inRange(char c, int lo, int hi) {
  const auto u = static_cast<unsigned char>(c);
  return u >= lo && u <= hi;
}

std::string controlName(unsigned char c) {
  switch (c) {
    case 0x00:
      return "ctrl+@";
    case 0x08:
      return "backspace";  // what some terminals send for Backspace
    case 0x09:
      return "tab";
    case 0x0d:
      return "enter";
    case 0x1c:
      return "ctrl+\\";
    case 0x1d:
      return "ctrl+]";
    case 0x1e:
      return "ctrl+^";
    case 0x1f:
      return "ctrl+_";
    case 0x7f:
      return "backspace";
    default:
      return std::string("ctrl+") + static_cast<char>('a' + c - 1);
  }
}

// "ctrl+", "alt+" and "shift+" from an xterm modifier parameter (1 + bits).
std::string modifierPrefix(int m) {
  if (m < 2) return {};
  const int bits = m - 1;
  std::string out;
  if (bits & 4) out += "ctrl+";
  if (bits & 2) out += "alt+";
  if (bits & 1) out += "shift+";
  return out;
}

std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  for (;;) {
    auto semi = params.find(';');
    std::string_view part = params.substr(0, semi);
    int v = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    out.push_back(ec == std::errc() && ptr == part.data() + part.size() ? v : -1);
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return out;
}

std::string functionKey(int n) {
  // Built by appending: GCC 12 warns falsely about "f" + std::to_string().
  std::string name = "f";
  name += std::to_string(n);
  return name;
}

std::optional<std::string> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return "home";
    case 2:
      return "insert";
    case 3:
      return "delete";
    case 4:
    case 8:
      return "end";
    case 5:
      return "pgup";
    case 6:
      return "pgdown";
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return functionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return functionKey(n - 11);
    case 23:
    case 24:
      return functionKey(n - 12);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> letterKey(char f) {
  switch (f) {
    case 'A':
      return "up";
    case 'B':
      return "down";
    case 'C':
      return "right";
    case 'D':
      return "left";
    case 'H':
      return "home";
    case 'F':
      return "end";
    case 'P':
      return "f1";
    case 'Q':
      return "f2";
    case 'R':
      return "f3";
    case 'S':
      return "f4";
    default:
      return std::nullopt;
  }
}

// The xterm button code of a mouse report, in its SGR or legacy form.
MouseMsg mouseFrom(int code, int x, int y, bool release) {
  MouseMsg m;
  m.x = x;
  m.y = y;
  m.shift = code & 4;
  m.alt = code & 8;
  m.ctrl = code & 16;
  const bool motion = code & 32;
  const int low = code & 3;
  if (code & 64) {
    m.button = low == 0   ? MouseButton::kWheelUp
               : low == 1 ? MouseButton::kWheelDown
                          : MouseButton::kNone;
  } else {
    m.button = low == 0   ? MouseButton::kLeft
               : low == 1 ? MouseButton::kMiddle
               : low == 2 ? MouseButton::kRight
                          : MouseButton::kNone;
  }
  m.action = release ? MouseAction::kRelease : motion ? MouseAction::kMotion : MouseAction::kPress;
  return m;
}

Parsed parseCsi(std::string_view s, std::size_t at, bool final) {
  std::size_t i = at + 2;
  // Legacy mouse: ESC [ M and three bytes, each 32 more than its value.
  if (i < s.size() && s[i] == 'M') {
    if (s.size() < i + 4) return final ? drop(s.size() - at) : wait();
    const int code = static_cast<unsigned char>(s[i + 1]) - 32;
    const int x = static_cast<unsigned char>(s[i + 2]) - 33;
    const int y = static_cast<unsigned char>(s[i + 3]) - 33;
    if (code < 0 || x < 0 || y < 0) return drop(i + 4 - at);
    const bool release = (code & 3) == 3 && !(code & 64) && !(code & 32);
    MouseMsg m = mouseFrom(code, x, y, release);
    if (release) m.button = MouseButton::kNone;
    return {Parsed::kEvent, i + 4 - at, m};
  }
  // The Linux console's F1-F5: ESC [ [ and a letter A-E.
  if (i < s.size() && s[i] == '[') {
    if (i + 1 >= s.size()) return final ? drop(s.size() - at) : wait();
    if (inRange(s[i + 1], 'A', 'E')) return key(i + 2 - at, functionKey(s[i + 1] - 'A' + 1));
    // Another final byte ends the sequence; a stray byte starts what follows.
    return drop(i + (inRange(s[i + 1], 0x40, 0x7E) ? 2 : 1) - at);
  }
  const std::size_t paramsStart = i;
  while (i < s.size() && inRange(s[i], 0x30, 0x3F))
    ++i;
  const std::size_t paramsEnd = i;
  while (i < s.size() && inRange(s[i], 0x20, 0x2F))
    ++i;
  if (i >= s.size()) {
    if (final || i - at > InputParser::kMaxSequence) return drop(s.size() - at);
    return wait();
  }
  if (!inRange(s[i], 0x40, 0x7E)) return drop(i - at);  // broken: drop up to the stray byte
  const std::size_t len = i + 1 - at;
  const char fin = s[i];
  const bool intermediates = paramsEnd != i;
  std::string_view params = s.substr(paramsStart, paramsEnd - paramsStart);
  if (intermediates) return drop(len);

  if (params.starts_with('<') && (fin == 'M' || fin == 'm')) {
    auto v = numbers(params.substr(1));
    if (v.size() != 3 || v[0] < 0 || v[1] < 1 || v[2] < 1) return drop(len);
    return {Parsed::kEvent, len, mouseFrom(v[0], v[1] - 1, v[2] - 1, fin == 'm')};
  }
  if (!params.empty() && !inRange(params[0], '0', ';')) return drop(len);  // private forms
  auto v = numbers(params);
  const int mod = v.size() >= 2 ? v[1] : 1;
  if (fin == '~') {
    if (v[0] == 200) return {Parsed::kPasteStart, len, {}};
    if (auto name = tildeKey(v[0])) return key(len, modifierPrefix(mod) + *name);
    return drop(len);
  }
  if (fin == 'Z') return key(len, "shift+tab");
  if (params.empty() && (fin == 'I' || fin == 'O')) {
    return {Parsed::kEvent, len, FocusMsg{fin == 'I'}};
  }
  // Keys carry no first parameter or 1; anything else is an answer such as
  // a cursor position report (CSI row;col R), not F3.
  if (params.empty() || v[0] == 1) {
    if (auto name = letterKey(fin)) return key(len, modifierPrefix(mod) + *name);
  }
  return drop(len);  // answers to queries, anything else
}

Parsed parseAt(std::string_view s, std::size_t at, bool final);

// The ESC bytes from `at` on, up to the first other byte or the end.
std::size_t escRun(std::string_view s, std::size_t at) {
  const std::size_t end = s.find_first_not_of(kEsc, at);
  return (end == std::string_view::npos ? s.size() : end) - at;
}

Parsed parseEscape(std::string_view s, std::size_t at, bool final) {
  // Alt adds one ESC and a key may be ESC itself, so the last two ESC bytes
  // of a run and what follows them make one key; those before it mean
  // nothing more. Dropping them here keeps the Alt case below to one level
  // of recursion however long the run is (a paste or a pile-up of Esc
  // presses), and a run held across reads to two bytes.
  if (const std::size_t run = escRun(s, at); run > 2) return drop(run - 2);
  if (at + 1 >= s.size()) return final ? key(1, "esc") : wait();
  const char kind = s[at + 1];
  switch (kind) {
    case '[':
      return parseCsi(s, at, final);
    case 'O': {
      if (at + 2 >= s.size()) return final ? key(2, "alt+O") : wait();
      if (auto name = letterKey(s[at + 2])) return key(3, *name);
      return drop(3);
    }
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      // A string sequence (a terminal's answer): dropped whole.
      for (std::size_t i = at + 2; i < s.size(); ++i) {
        if (s[i] == '\x07') return drop(i + 1 - at);
        if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') return drop(i + 2 - at);
      }
      if (final || s.size() - at > InputParser::kMaxSequence) return drop(s.size() - at);
      return wait();
    default: {
      // Alt held: ESC and then the key.
      Parsed inner = parseAt(s, at + 1, final);
      if (inner.kind == Parsed::kWait) return wait();
      if (inner.kind != Parsed::kEvent) {
        inner.len += 1;
        return inner;
      }
      // Two Escapes pressed quickly arrive in one read: two Escapes, not
      // Alt with Escape.
      if (const auto* k = std::get_if<KeyMsg>(&inner.event);
          k && kind == kEsc && k->name == "esc") {
        return key(1, "esc");
      }
      inner.len += 1;
      if (auto* k = std::get_if<KeyMsg>(&inner.event); k && !k->name.starts_with("alt+")) {
        k->name = "alt+" + k->name;
      }
      return inner;
    }
  }
}

Parsed parseAt(std::string_view s, std::size_t at, bool final) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (c == kEsc) return parseEscape(s, at, final);
  if (c < 0x20 || c == 0x7f) return key(1, controlName(c));
  if (c < 0x80) return key(1, std::string(1, static_cast<char>(c)));
  text::Rune r = text::decodeRune(s, at);
  if (r.valid) return key(r.size, std::string(s.substr(at, r.size)));
  // Perhaps the rest of the character is still on its way.
  const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (!final && need > 1 && s.size() - at < need) {
    bool prefixOk = true;
    for (std::size_t i = at + 1; i < s.size(); ++i)
      prefixOk = prefixOk && inRange(s[i], 0x80, 0xBF);
    if (prefixOk) return wait();
  }
  return drop(1);
}

}  // namespace

bool InputParser::takePaste(std::vector<InputEvent>& out) {
  std::string_view rest = std::string_view(buf_).substr(pos_);
  auto end = rest.find(kPasteEnd);
  // Keep back what could be the start of a split end marker.
  const std::size_t usable =
      end != std::string_view::npos
          ? end
          : (rest.size() > kPasteEnd.size() - 1 ? rest.size() - (kPasteEnd.size() - 1) : 0);
  const std::size_t room = kMaxPaste - std::min(kMaxPaste, paste_.size());
  paste_.append(rest.substr(0, std::min(usable, room)));
  pos_ += usable;
  if (end == std::string_view::npos) return false;
  pos_ += kPasteEnd.size();
  out.push_back(KeyMsg{"[" + paste_ + "]", true});
  paste_.clear();
  inPaste_ = false;
  return true;
}

void InputParser::run(std::vector<InputEvent>& out, bool final) {
  while (pos_ < buf_.size()) {
    if (inPaste_) {
      if (!takePaste(out)) break;
      continue;
    }
    Parsed p = parseAt(buf_, pos_, final);
    if (p.kind == Parsed::kWait) break;
    pos_ += p.len;
    if (p.kind == Parsed::kEvent) out.push_back(std::move(p.event));
    if (p.kind == Parsed::kPasteStart) inPaste_ = true;
  }
  buf_.erase(0, pos_);
  pos_ = 0;
}

void InputParser::feed(std::string_view bytes, std::vector<InputEvent>& out) {
  buf_.append(bytes);
  run(out, false);
}

void InputParser::flush(std::vector<InputEvent>& out) {
  if (!inPaste_) run(out, true);
}

}  // namespace nemta::term
