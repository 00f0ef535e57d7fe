// The key help: a box of every key table's bindings, grouped by where they
// work, paged with the arrows where the terminal is too small for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/bindings.hpp"

namespace nemta::tui {

// A line of the box's body: a group's heading, a binding, or a blank.
struct HelpLine {
  std::string keys;       // a binding's keys as the help writes them
  std::string_view what;  // what they do, or the heading's text
  bool heading = false;
};

// Every line of the help's body, from the key tables: the rows this
// system has.
std::vector<HelpLine> helpLines(const KeyFacts& facts);

// For a terminal `h` lines high and a body of `lines`: how many body lines
// the box shows at once, whether that is fewer than all (the help pages),
// and the first line of the last page.
int helpPage(int h);
bool helpPages(int h, std::size_t lines);
int helpLastTop(int h, std::size_t lines);

// The box from body line `top`, centred in a terminal of w × h cells.
std::string helpView(int w, int h, int top, const KeyFacts& facts);

}  // namespace nemta::tui
