// Key tables: a mode's bindings, each with its keys, what they do and,
// where the screen names them, its part of the bottom line; and the rows of
// the key help. Where keys are commands, not text, a key of the Russian
// layout stands for the Latin key on the same place, so commands work with
// either layout on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "term/events.hpp"
#include "tui/messages.hpp"

namespace nemta::tui {

struct model;

// A row of the key help: its keys and what they do.
struct HelpRow {
  std::string_view keys;
  std::string_view what;
  bool bound = true;  // the key it tells of is bound where it says
};

// The key help's rows, in the box's order.
std::vector<HelpRow> helpRows();

using Action = Cmd (*)(model&);

struct Binding {
  std::string_view keys;  // key names between spaces; "" for any other key
  Action action = nullptr;
  std::string_view hint = {};  // "key — what" on the bottom line
};

// A mode's bindings and where the keys none of them takes go.
struct KeyMap {
  std::span<const Binding> bindings;
  Cmd (*typing)(model&, const term::KeyMsg&) = nullptr;  // a text field
  bool russianLayout = false;
};

// The binding of key `k`, else the table's binding for any other key.
const Binding* find(std::span<const Binding> table, std::string_view k);
// The Latin key on the place of a key of the Russian layout; any other
// key as it is.
std::string_view latinKey(std::string_view k);
// A table's part of the bottom line.
std::string hintLine(std::span<const Binding> table);
// Every key name of every mode's table, for checking them against what the
// input parser can give.
std::vector<std::string_view> boundKeyNames();

}  // namespace nemta::tui
