/*
 * Checks the choice among three Russian noun forms against a table of counts, and a failure prints
 * its count.
 */
#include "text/plural.hpp"

#include <gtest/gtest.h>

namespace nemta::text {
namespace {

TEST(Plural, RussianFormsByTheLastTwoDigits) {
  struct Case {
    std::int64_t n;
    std::string_view want;
  };
  // 111 ends in 11, so it takes the third form although its last digit is 1, while -3 goes as 3
  // does.
  const Case cases[] = {{0, "знаков"},    {1, "знак"},      {2, "знака"},    {4, "знака"},
                        {5, "знаков"},    {11, "знаков"},   {12, "знаков"},  {14, "знаков"},
                        {21, "знак"},     {22, "знака"},    {111, "знаков"}, {101, "знак"},
                        {1000, "знаков"}, {10432, "знака"}, {-3, "знака"},   {1'000'001, "знак"}};
  for (const Case& c : cases) {
    EXPECT_EQ(pluralForm(c.n, "знак", "знака", "знаков"), c.want) << c.n;
  }
}

}  // namespace
}  // namespace nemta::text
