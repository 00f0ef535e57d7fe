// Web addresses in text: which may be handed to the system's opener or
// drawn as a terminal hyperlink, and where they stand in a message.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace nemta::text {

// The longest address taken as a link or handed to the opener.
inline constexpr std::size_t kMaxAddress = 2000;

// True for an http or https address that is safe to hand to the system's
// opener: no other scheme (file:, javascript:, a bare path, a leading '-'),
// no control characters, blanks or double quotes, at most kMaxAddress bytes.
bool isWebAddress(std::string_view url);

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last byte
};

// The web addresses in `s`, in order: from "http://" or "https://" to the
// first blank, control character or <>"; trailing punctuation that ends a
// sentence (.,;:!?) and an unmatched closing parenthesis are left out.
// Only what passes isWebAddress counts.
std::vector<Span> findWebAddresses(std::string_view s);

}  // namespace nemta::text
