// What is done with the selected message beyond the screen: its text shown
// and put on the clipboard (`y`), its first link opened in the browser
// (`o`).
#pragma once

#include "tui/model.hpp"

namespace nemta::tui {

Cmd copySelected(model& self);
Cmd openLinkOfSelected(model& self);

}  // namespace nemta::tui
