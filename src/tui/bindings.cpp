// Finding a key in a table.
#include "tui/bindings.hpp"

#include <algorithm>
#include <utility>

#include "text/width.hpp"

namespace nemta::tui {
namespace {

// ЙЦУКЕН to QWERTY for the keys that are commands.
constexpr std::pair<std::string_view, std::string_view> kRussianLayout[] = {
    {"й", "q"}, {"о", "j"}, {"л", "k"}, {"п", "g"}, {"П", "G"}, {"д", "l"}, {"к", "r"}, {"т", "n"},
    {"Т", "N"}, {"Д", "L"}, {"н", "y"}, {"ш", "i"}, {"щ", "o"}, {".", "/"}, {",", "?"}, {"г", "u"},
};

}  // namespace

std::string_view latinKey(std::string_view k) {
  for (const auto& [russian, latin] : kRussianLayout) {
    if (k == russian) return latin;
  }
  return k;
}

bool available(const Binding& b, const KeyFacts& facts) {
  if (b.needs == Needs::kAltEnter && !facts.altEnter) return false;
  if (b.needs == Needs::kNoAltEnter && facts.altEnter) return false;
  bool reaches = b.keys.empty();  // any other key
  term::eachKeyName(b.keys, [&](std::string_view k) { reaches = reaches || facts.reaches(k); });
  return reaches;
}

const Binding* find(std::span<const Binding> table, std::string_view k, const KeyFacts& facts,
                    bool russianLayout) {
  for (const Binding& b : table) {
    if (available(b, facts) && term::namesKey(b.keys, k)) return &b;
  }
  if (russianLayout && latinKey(k) != k) return find(table, latinKey(k), facts);
  for (const Binding& b : table) {
    if (available(b, facts) && b.keys.empty()) return &b;
  }
  return nullptr;
}

std::string keysLeft(std::string_view keys, std::span<const Binding> table, const KeyFacts& facts) {
  std::string out;
  term::eachKeyName(keys, [&](std::string_view k) {
    const bool taken = std::ranges::any_of(
        table, [&](const Binding& b) { return available(b, facts) && term::namesKey(b.keys, k); });
    if (taken || !facts.reaches(k)) return;
    if (!out.empty()) out += ' ';
    out += k;
  });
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
  while (text::displayWidth(out) > width && hints.size() > 1) {
    auto drop = std::find_if(hints.rbegin(), hints.rend(),
                             [](std::string_view h) { return !h.starts_with("? "); });
    if (drop == hints.rend()) break;
    hints.erase(std::next(drop).base());
    out = line();
  }
  return out;
}

std::string keyLabel(std::string_view keys) {
  // Names as keyboards print them; the rest capitalised after a modifier.
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"up", "↑"},        {"down", "↓"},
      {"left", "←"},      {"right", "→"},
      {"enter", "Enter"}, {"esc", "Esc"},
      {"tab", "Tab"},     {"pgup", "PgUp"},
      {"pgdown", "PgDn"}, {"home", "Home"},
      {"end", "End"},     {"space", "Space"},
      {"delete", "Del"},  {"backspace", "Backspace"},
      {"f1", "F1"},
  };
  const auto name = [](std::string_view k) {
    for (const auto& [from, to] : kNames) {
      if (k == from) return std::string(to);
    }
    return std::string();
  };
  std::string out;
  if (keys.empty()) return "другая клавиша";
  term::eachKeyName(keys, [&](std::string_view k) {
    std::string label;
    for (;;) {
      const std::size_t plus = k.find('+');
      if (plus == std::string_view::npos || plus + 1 >= k.size()) break;
      std::string mod(k.substr(0, plus));
      mod[0] = static_cast<char>(mod[0] - 'a' + 'A');
      label += mod + "+";
      k.remove_prefix(plus + 1);
    }
    // A key of the Russian layout is the Latin key on its place.
    if (static_cast<unsigned char>(k[0]) >= 0x80) return;
    if (std::string named = name(k); !named.empty()) {
      label += named;
    } else if (!label.empty() && k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') {
      label += static_cast<char>(k[0] - 'a' + 'A');
    } else {
      label += k;
    }
    if (!out.empty()) out += ' ';
    out += label;
  });
  return out;
}

}  // namespace nemta::tui
