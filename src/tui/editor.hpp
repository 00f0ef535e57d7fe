// The message field's text in the user's editor (Alt+E, Ctrl+X Ctrl+E):
// the terminal goes to the editor, and what it leaves becomes the field's
// text, for the user to send or change.
#pragma once

#include <string>

#include "tui/model.hpp"

namespace nemta::tui {

Cmd openEditor(model& self);
Cmd takeEdited(model& self, const editedMsg& msg);

// What the bottom line says when `n` code points did not fit the field.
std::string leftOutText(int n, int limit);

}  // namespace nemta::tui
