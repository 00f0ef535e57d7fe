// Finding a key in a table.
#include "tui/bindings.hpp"

#include <algorithm>
#include <utility>

#include "text/utf8.hpp"
#include "text/width.hpp"

namespace nemta::tui {
namespace {

// ЙЦУКЕН to QWERTY for the keys that are commands.
constexpr std::pair<char32_t, char32_t> kRussianLayout[] = {
    {U'й', 'q'}, {U'о', 'j'}, {U'л', 'k'}, {U'п', 'g'}, {U'П', 'G'}, {U'д', 'l'},
    {U'к', 'r'}, {U'т', 'n'}, {U'Т', 'N'}, {U'Д', 'L'}, {U'н', 'y'}, {U'ш', 'i'},
    {U'щ', 'o'}, {'.', '/'},  {',', '?'},  {U'г', 'u'}, {U'ь', 'm'},
};

// A row for any other key has an empty set and so takes nothing here; find turns to such rows only
// after the named keys.
bool takes(const Binding& b, const term::Key& k, const KeyFacts& facts) {
  return available(b, facts) && b.keys.contains(k);
}

}  // namespace

term::Key latinKey(term::Key k) {
  if (k.code != term::KeyCode::kRune) return k;
  // Only the rune is replaced, so modifiers stay on the key. Capitals need pairs of their own, as
  // the match is exact.
  for (const auto& [russian, latin] : kRussianLayout) {
    if (k.rune == russian) {
      k.rune = latin;
      return k;
    }
  }
  return k;
}

bool available(const Binding& b, const KeyFacts& facts) {
  if (b.needs == Needs::kAltEnter && !facts.altEnter) return false;
  if (b.needs == Needs::kNoAltEnter && facts.altEnter) return false;
  // One key that can arrive is enough to keep the row. An empty set must pass on its own, as
  // any_of over nothing is false.
  return b.keys.empty() ||  // any other key
         std::ranges::any_of(b.keys, [&](const term::Key& k) { return facts.reaches(k); });
}

// Rows are tried in table order, so of two that name the same key the first available one wins.
// The pointer is into `table` and lasts as long as the table does.
const Binding* find(std::span<const Binding> table, const term::Key& k, const KeyFacts& facts,
                    bool russianLayout) {
  for (const Binding& b : table) {
    if (takes(b, k, facts)) return &b;
  }
  // The key as typed has had its turn, so a row naming "." keeps it before "." is read as "/". The
  // inner call leaves russianLayout false, which ends the recursion after one step, and it looks
  // for the row for any other key itself.
  if (russianLayout && latinKey(k) != k) return find(table, latinKey(k), facts);
  for (const Binding& b : table) {
    if (available(b, facts) && b.keys.empty()) return &b;
  }
  return nullptr;
}

std::vector<term::Key> keysLeft(const term::KeySet& keys, std::span<const Binding> table,
                                const KeyFacts& facts) {
  std::vector<term::Key> out;
  for (const term::Key& k : keys) {
    // A row for any other key does not count as taking `k`, so a table with such a row still
    // leaves the field's editing keys listed.
    const bool taken =
        std::ranges::any_of(table, [&](const Binding& b) { return takes(b, k, facts); });
    if (!taken && facts.reaches(k)) out.push_back(k);
  }
  return out;
}

std::string hintLine(std::span<const Binding> table, int width, std::string_view lead) {
  std::vector<std::string_view> hints;
  for (const Binding& b : table) {
    if (!b.hint.empty()) hints.push_back(b.hint);
  }
  const auto line = [&] {
    std::string out(lead);
    for (std::size_t i = 0; i < hints.size(); ++i) {
      out += i == 0 ? " " : " · ";
      out += hints[i];
    }
    return out;
  };
  std::string out = line();
  // With hints "a", "b" and "? help" in a line too narrow, "b" goes first, then "a". The last hint
  // stays even when it is wider than `width`.
  while (text::displayWidth(out) > width && hints.size() > 1) {
    auto drop = std::find_if(hints.rbegin(), hints.rend(),
                             [](std::string_view h) { return !h.starts_with("? "); });
    if (drop == hints.rend()) break;
    // base() of a reverse iterator points one past its element, so the step by next is what makes
    // erase hit the hint found.
    hints.erase(std::next(drop).base());
    out = line();
  }
  return out;
}

std::string keyLabel(std::span<const term::Key> keys) {
  using term::KeyCode;
  // Names as keyboards print them.
  static constexpr std::pair<KeyCode, std::string_view> kLabels[] = {
      {KeyCode::kUp, "↑"},
      {KeyCode::kDown, "↓"},
      {KeyCode::kLeft, "←"},
      {KeyCode::kRight, "→"},
      {KeyCode::kEnter, "Enter"},
      {KeyCode::kEsc, "Esc"},
      {KeyCode::kTab, "Tab"},
      {KeyCode::kPgUp, "PgUp"},
      {KeyCode::kPgDown, "PgDn"},
      {KeyCode::kHome, "Home"},
      {KeyCode::kEnd, "End"},
      {KeyCode::kDelete, "Del"},
      {KeyCode::kBackspace, "Backspace"},
      {KeyCode::kInsert, "Ins"},
  };
  static constexpr std::pair<std::uint8_t, std::string_view> kModifiers[] = {
      {term::kWithCtrl, "Ctrl+"}, {term::kWithAlt, "Alt+"}, {term::kWithShift, "Shift+"}};
  if (keys.empty()) return "другая клавиша";
  std::string out;
  for (const term::Key& k : keys) {
    // A key of the Russian layout is the Latin key on its place.
    if (k.code == KeyCode::kRune && k.rune >= 0x80) continue;
    std::string label;
    for (const auto& [bit, name] : kModifiers) {
      if (k.mods & bit) label += name;
    }
    if (k.code == KeyCode::kRune) {
      // The letter capitalised after a modifier, as keyboards print it.
      const bool capital = k.mods != 0 && k.rune >= 'a' && k.rune <= 'z';
      text::appendUtf8(label, capital ? k.rune - 'a' + 'A' : k.rune);
    } else if (k.code == KeyCode::kFunction) {
      // For a function key the rune holds its number: 5 gives "F5".
      label += "F" + std::to_string(static_cast<unsigned>(k.rune));
    } else {
      for (const auto& [code, name] : kLabels) {
        if (code == k.code) label += name;
      }
    }
    if (!out.empty()) out += ' ';
    out += label;
  }
  return out;
}

}  // namespace nemta::tui
