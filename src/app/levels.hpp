// The levels file: levels.json beside the session file, written the same
// careful way (owner-only, through a temporary file), read as empty when
// it is missing, damaged or another user's. The last process to save wins:
// a level changes by a key, seldom.
#pragma once

#include <string>
#include <string_view>

#include "api/levels.hpp"

namespace nemta {

std::string levelsPath();
Levels loadLevels(std::string_view user);
// Writes exactly these levels, or removes the file when there are none;
// failures are silent and leave the previous file.
void saveLevels(std::string_view user, const Levels& levels);
// Removes the file (sign-out).
void removeLevels();

}  // namespace nemta
