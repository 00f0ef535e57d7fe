// Web addresses found in message texts.
#include "text/links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nemta::text {
namespace {

// Cuts each span out of the text by byte offsets, with the end exclusive, so the cases can compare
// plain strings in order.
std::vector<std::string> found(std::string_view s) {
  std::vector<std::string> out;
  for (const Span& span : findWebAddresses(s))
    out.emplace_back(s.substr(span.begin, span.end - span.begin));
  return out;
}

TEST(Links, FindsAddressesAndLeavesThePunctuationAround) {
  using V = std::vector<std::string>;
  // A closing bracket stays only when its opening one is inside the address: "A_(b))" keeps the
  // first and drops the second. A scheme needs a host after it and no letter directly before it.
  const std::pair<std::string, V> cases[] = {
      {"смотри https://nemta.example/a?b=1#c", {"https://nemta.example/a?b=1#c"}},
      {"http://x.ru/путь и HTTPS://Y.example", {"http://x.ru/путь", "HTTPS://Y.example"}},
      {"вот: https://x.example/a.", {"https://x.example/a"}},
      {"(см. https://x.example/wiki/A_(b))", {"https://x.example/wiki/A_(b)"}},
      {"(https://x.example/a)", {"https://x.example/a"}},
      {"\"https://x.example/q\"", {"https://x.example/q"}},
      {"<https://x.example/t>,https://y.example!", {"https://x.example/t", "https://y.example"}},
      {"https://", {}},
      {"https://.", {}},
      {"xhttps://x.example", {}},
      {"javascript:alert(1) ftp://x file:///etc/passwd", {}},
      {"http\nhttps://a", {"https://a"}},
      {"", {}},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(found(text), want) << text;
}

TEST(Links, LongAddressesStayText) {
  const std::string base = "https://x.example/";
  // The base is 18 bytes, so the padding brings the address to exactly kMaxAddress, the longest
  // accepted.
  const std::string fits = base + std::string(kMaxAddress - base.size(), 'a');
  EXPECT_EQ(found("a " + fits + " b"), std::vector<std::string>{fits});
  // One byte more yields no address at all, not a shortened one.
  EXPECT_TRUE(found(fits + "a").empty());
}

}  // namespace
}  // namespace nemta::text
