// Finding a key in a table.
#include "tui/bindings.hpp"

#include <algorithm>
#include <utility>

namespace nemta::tui {
namespace {

// ЙЦУКЕН to QWERTY for the keys that are commands.
constexpr std::pair<std::string_view, std::string_view> kRussianLayout[] = {
    {"й", "q"}, {"о", "j"}, {"л", "k"}, {"п", "g"}, {"П", "G"}, {"д", "l"}, {"к", "r"}, {"т", "n"},
    {"Т", "N"}, {"Д", "L"}, {"н", "y"}, {"ш", "i"}, {"щ", "o"}, {".", "/"}, {",", "?"}, {"г", "u"},
};

// Compares whole words, so "g" does not match inside "pgup". Empty `keys` match nothing, which
// keeps the binding for any other key out of the first pass of find.
bool names(std::string_view keys, std::string_view k) {
  while (!keys.empty()) {
    const std::size_t end = std::min(keys.find(' '), keys.size());
    if (keys.substr(0, end) == k) return true;
    // The last word has no blank after it; the min keeps remove_prefix within the view.
    keys.remove_prefix(std::min(end + 1, keys.size()));
  }
  return false;
}

}  // namespace

std::string_view latinKey(std::string_view k) {
  for (const auto& [russian, latin] : kRussianLayout) {
    if (k == russian) return latin;
  }
  // This view is the caller's own text and lives only as long as that does.
  return k;
}

const Binding* find(std::span<const Binding> table, std::string_view k) {
  // Two passes let an exact match win wherever the binding for any other key stands in the table.
  // Among several matches the first row wins.
  for (const Binding& b : table) {
    if (names(b.keys, k)) return &b;
  }
  for (const Binding& b : table) {
    if (b.keys.empty()) return &b;
  }
  return nullptr;
}

std::string hintLine(std::span<const Binding> table) {
  std::string out;
  for (const Binding& b : table) {
    if (b.hint.empty()) continue;
    out += out.empty() ? " " : " · ";
    out += b.hint;
  }
  return out;
}

}  // namespace nemta::tui
