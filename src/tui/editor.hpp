// The message field's text in the user's editor (Alt+E, Ctrl+X Ctrl+E):
// the terminal goes to the editor, and what it leaves becomes the field's
// text, for the user to send or change.
#pragma once

#include "tui/model.hpp"

namespace nemta::tui {

Cmd openEditor(model& self);
Cmd takeEdited(model& self, const editedMsg& msg);

// Where the last text put into the message field did not all fit, the
// bottom line says how much was left out, so nothing is sent shortened
// without the user knowing.
Cmd sayLeftOut(model& self);

}  // namespace nemta::tui
