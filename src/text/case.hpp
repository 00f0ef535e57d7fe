// Unicode case folding and trimming for search and input.
#pragma once

#include <string>
#include <string_view>

namespace nemta::text {

// Unicode lower case, so Cyrillic folds too; invalid bytes stay as they are.
std::string toLower(std::string_view s);
// The same into `out` (emptied first), for a loop that reuses one buffer.
void toLowerInto(std::string_view s, std::string& out);

// ё written as е and Ё as Е, as word searches take them to be the same
// letter; every other byte as it is.
std::string yoAsYe(std::string_view s);

// Without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

}  // namespace nemta::text
