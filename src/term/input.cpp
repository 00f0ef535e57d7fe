// Terminal input: control keys, CSI and SS3 sequences with modifiers, SGR
// and legacy mouse reports, bracketed paste and UTF-8 characters.
#include "term/input.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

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

Parsed key(std::size_t len, Key k) {
  return {Parsed::kEvent, len, KeyMsg(k)};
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

constexpr Key named(KeyCode code) {
  return {code, 0, 0};
}
constexpr Key rune(char32_t r, std::uint8_t mods = 0) {
  return {KeyCode::kRune, r, mods};
}
constexpr Key function(int n) {
  return {KeyCode::kFunction, static_cast<char32_t>(n), 0};
}

// The control bytes that are not Ctrl with a letter.
constexpr std::pair<unsigned char, Key> kControlKeys[] = {
    {0x00, rune('@', kWithCtrl)},
    {0x08, named(KeyCode::kBackspace)},  // what some terminals send for Backspace
    {0x09, named(KeyCode::kTab)},
    {0x0d, named(KeyCode::kEnter)},
    {0x1c, rune('\\', kWithCtrl)},
    {0x1d, rune(']', kWithCtrl)},
    {0x1e, rune('^', kWithCtrl)},
    {0x1f, rune('_', kWithCtrl)},
    {0x7f, named(KeyCode::kBackspace)},
};

// CSI n ~, by n.
constexpr std::pair<int, Key> kTildeKeys[] = {
    {1, named(KeyCode::kHome)},
    {2, named(KeyCode::kInsert)},
    {3, named(KeyCode::kDelete)},
    {4, named(KeyCode::kEnd)},
    {5, named(KeyCode::kPgUp)},
    {6, named(KeyCode::kPgDown)},
    {7, named(KeyCode::kHome)},
    {8, named(KeyCode::kEnd)},
    {11, function(1)},
    {12, function(2)},
    {13, function(3)},
    {14, function(4)},
    {15, function(5)},
    {17, function(6)},
    {18, function(7)},
    {19, function(8)},
    {20, function(9)},
    {21, function(10)},
    {23, function(11)},
    {24, function(12)},
};

// The final letter of CSI and SS3 keys.
constexpr std::pair<char, Key> kLetterKeys[] = {
    {'A', named(KeyCode::kUp)},   {'B', named(KeyCode::kDown)}, {'C', named(KeyCode::kRight)},
    {'D', named(KeyCode::kLeft)}, {'H', named(KeyCode::kHome)}, {'F', named(KeyCode::kEnd)},
    {'P', function(1)},           {'Q', function(2)},           {'R', function(3)},
    {'S', function(4)},
};

template <class From, std::size_t N>
std::optional<Key> lookUp(const std::pair<From, Key> (&table)[N], From from) {
  for (const auto& [f, k] : table) {
    if (f == from) return k;
  }
  return std::nullopt;
}

Key controlKey(unsigned char c) {
  return lookUp(kControlKeys, c).value_or(rune(static_cast<char32_t>('a' + c - 1), kWithCtrl));
}

// The modifiers of an xterm modifier parameter (1 + bits).
std::uint8_t modifierBits(int m) {
  return m < 2 ? 0 : static_cast<std::uint8_t>((m - 1) & (kWithCtrl | kWithAlt | kWithShift));
}

// A key from a table, with the modifiers of parameter `mod`.
std::optional<Key> withModifiers(std::optional<Key> k, int mod) {
  if (k) k->mods = modifierBits(mod);
  return k;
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
    if (inRange(s[i + 1], 'A', 'E')) return key(i + 2 - at, function(s[i + 1] - 'A' + 1));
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
    if (auto k = withModifiers(lookUp(kTildeKeys, v[0]), mod)) return key(len, *k);
    return drop(len);
  }
  if (fin == 'Z') return key(len, {KeyCode::kTab, 0, kWithShift});
  if (params.empty() && (fin == 'I' || fin == 'O')) {
    return {Parsed::kEvent, len, FocusMsg{fin == 'I'}};
  }
  // Keys carry no first parameter or 1; anything else is an answer such as
  // a cursor position report (CSI row;col R), not F3.
  if (params.empty() || v[0] == 1) {
    if (auto k = withModifiers(lookUp(kLetterKeys, fin), mod)) return key(len, *k);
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
  if (at + 1 >= s.size()) return final ? key(1, named(KeyCode::kEsc)) : wait();
  const char kind = s[at + 1];
  switch (kind) {
    case '[':
      return parseCsi(s, at, final);
    case 'O': {
      if (at + 2 >= s.size()) return final ? key(2, rune('O', kWithAlt)) : wait();
      if (auto k = lookUp(kLetterKeys, s[at + 2])) return key(3, *k);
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
          k && kind == kEsc && k->key == named(KeyCode::kEsc)) {
        return key(1, named(KeyCode::kEsc));
      }
      inner.len += 1;
      if (auto* k = std::get_if<KeyMsg>(&inner.event)) k->key.mods |= kWithAlt;
      return inner;
    }
  }
}

Parsed parseAt(std::string_view s, std::size_t at, bool final) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (c == kEsc) return parseEscape(s, at, final);
  if (c < 0x20 || c == 0x7f) return key(1, controlKey(c));
  if (c < 0x80) return key(1, rune(c));
  text::Rune r = text::decodeRune(s, at);
  if (r.valid) return key(r.size, rune(r.cp));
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
  KeyMsg pasted;
  pasted.paste = true;
  pasted.text = std::move(paste_);
  out.push_back(std::move(pasted));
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
