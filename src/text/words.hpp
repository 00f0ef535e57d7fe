// Words as the local store's index reads them: runs of letters and digits,
// compared in lower case with ё as е.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace nemta::text {

// A letter or digit, as the index's tokenizer takes them: punctuation,
// symbols and pictographs part words.
bool isWordChar(char32_t cp);

// Where the words of `query` are in `text`, as the find across all chats
// finds them: whole words, case and ё folded, the last one also as the
// start of a word while it is being typed (the query does not end in a
// space). Byte ranges, left to right, apart.
std::vector<std::pair<std::size_t, std::size_t>> wordRuns(std::string_view text,
                                                          std::string_view query);

}  // namespace nemta::text
