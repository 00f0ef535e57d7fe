// The drafts file: drafts.json beside the session file, written the same
// careful way (owner-only, through a temporary file), read as empty when
// it is missing, damaged or another user's.
#pragma once

#include <string>
#include <string_view>

#include "api/drafts.hpp"

namespace nemta {

std::string draftsPath();
Drafts loadDrafts(std::string_view user);
// Writes the file, or removes it when there are no drafts; failures are
// silent and leave the previous file.
void saveDrafts(std::string_view user, const Drafts& drafts);
void removeDrafts();

}  // namespace nemta
