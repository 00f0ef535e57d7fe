// Words as the local store's index reads them, for marking what it found.
#include "text/words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nemta::text {
namespace {

using Runs = std::vector<std::pair<std::size_t, std::size_t>>;

// The marked parts of a text, as its words.
std::vector<std::string> marked(std::string_view text, std::string_view query) {
  std::vector<std::string> out;
  for (const auto& [a, b] : wordRuns(text, query))
    out.emplace_back(text.substr(a, b - a));
  return out;
}

TEST(WordRuns, WholeWordsFoldedAndTheLastOneWhileTyped) {
  using V = std::vector<std::string>;
  const struct {
    std::string_view text, query;
    V marked;
  } cases[] = {
      {"Привет, мир!", "прив", {"Прив"}},                 // the last word as a start
      {"Привет, мир!", "мир привет", {"Привет", "мир"}},  // any order
      {"прив привет", "прив ", {"прив"}},                 // ended: whole words only
      {"Ёлка и ёлочка, елка", "елка", {"Ёлка", "елка"}},  // ё as е
      {"ЕЛКА", "ёлк", {"ЕЛК"}},
      {"смаска маска", "мас", {"мас"}},  // not inside a word
      {"@annabel и @anna", "anna ", {"anna"}},
      {"a-b \"c\" (d)", "\"*(", {}},  // no word asked
      {"", "слово", {}},
      {"Café au lait", "CAFÉ", {"Café"}},
      {"1000. Предлагаю", "1000", {"1000"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(marked(c.text, c.query), c.marked) << c.text << " / " << c.query;
  // Invalid bytes part words and are never marked.
  EXPECT_EQ(wordRuns("ab\xFF"
                     "cd",
                     "cd"),
            (Runs{{3, 5}}));
}

}  // namespace
}  // namespace nemta::text
