// libFuzzer target: where the found words are marked in any text for any
// query (the query up to the first line break, the text after it), the
// runs lie inside the text, in order, apart, and start and end on whole
// characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/utf8.hpp"
#include "text/words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view query = input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  // The byte offsets where a character starts, and the end.
  const auto whole = [&](std::size_t at) {
    for (std::size_t i = 0; i < text.size();
         i += std::max<std::size_t>(nemta::text::decodeRune(text, i).size, 1)) {
      if (i == at) return true;
    }
    return at == text.size();
  };
  std::size_t last = 0;
  for (const auto& [a, b] : nemta::text::wordRuns(text, query)) {
    if (a < last || b <= a || b > text.size() || !whole(a) || !whole(b)) std::abort();
    last = b;
  }
  return 0;
}
