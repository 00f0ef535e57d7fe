// libFuzzer target: the web addresses found in any text lie inside it, in
// order, and pass the opener's check; drawn as links, wrapped and rendered,
// every hyperlink the terminal gets names a printable-ASCII web address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "style/text.hpp"
#include "term/renderer.hpp"
#include "text/links.hpp"
#include "text/sanitize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string clean = nemta::text::sanitize(input, nemta::text::Lines::kKeep);
  std::size_t last = 0;
  std::string linked;
  for (const auto& span : nemta::text::findWebAddresses(clean)) {
    if (span.begin < last || span.end <= span.begin || span.end > clean.size()) std::abort();
    const std::string_view url(clean.data() + span.begin, span.end - span.begin);
    if (!nemta::text::isWebAddress(url)) std::abort();
    linked.append(clean, last, span.begin - last);
    linked += nemta::style::link(url, "f", url);
    last = span.end;
  }
  linked.append(clean, last);
  nemta::term::Renderer renderer;
  const std::string out = renderer.render(nemta::style::wrap(linked, 17), 20, 8);
  for (std::size_t at = out.find("\x1b]8;"); at != std::string::npos;
       at = out.find("\x1b]8;", at + 1)) {
    const std::size_t end = out.find("\x1b\\", at);
    if (end == std::string::npos) std::abort();
    for (std::size_t i = at + 4; i < end; ++i) {
      if (out[i] < 0x20 || out[i] > 0x7E) std::abort();
    }
  }
  return 0;
}
