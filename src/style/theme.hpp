// The dark-background flag: adaptive colours pick their dark or light
// variant from it. Set once at start from the environment, so the terminal is
// never asked for its background colour.
#pragma once

namespace nemta::style {

void setDarkBackground(bool dark);
bool hasDarkBackground();

}  // namespace nemta::style
