// What the find line's text asks of the word index: its words, read
// literally, never the index's query syntax.
#pragma once

#include <string>
#include <string_view>

namespace nemta::store {

// What is typed, as words the index reads literally (white space and
// control characters part them): each a quoted phrase
// (the tokenizer then drops what is no word in it), the last one also as
// a prefix while it is being typed; "" when there is no word.
std::string matchQuery(std::string_view text);

}  // namespace nemta::store
