// Error values are recognised by identity, also through wrapping.
#include "api/error.hpp"

#include <gtest/gtest.h>

namespace nemta {
namespace {

// Wraps Error values through a format string and checks both the text and whether isNeedLogin
// still finds errNeedLogin inside. The inner text replaces %w, and identity survives two layers of
// wrapping.
TEST(Error, WrappingShowsInnerTextAndKeepsItRecognisable) {
  const Error wrapped("не удалось начать вход: %w", errNeedLogin());
  EXPECT_EQ(wrapped.text(), "не удалось начать вход: нужно войти заново");
  EXPECT_TRUE(isNeedLogin(wrapped));
  const Error twice("вход: %w", wrapped);
  EXPECT_EQ(twice.text(), "вход: не удалось начать вход: нужно войти заново");
  EXPECT_TRUE(isNeedLogin(twice));
  ASSERT_NE(twice.inner(), nullptr);
  EXPECT_EQ(twice.inner()->text(), wrapped.text());
}

TEST(Error, IdentityIsNotText) {
  // Equal text but built separately, so a check that compared texts would wrongly accept it.
  const Error lookalike("нужно войти заново");
  EXPECT_EQ(lookalike.text(), errNeedLogin().text());
  EXPECT_FALSE(isNeedLogin(lookalike));
  EXPECT_FALSE(isNeedLogin(Error("x: %w", lookalike)));

  const Error copy = errNeedLogin();  // copies keep the identity
  EXPECT_TRUE(isNeedLogin(copy));
  EXPECT_EQ(errNeedLogin().text(), "нужно войти заново");
}

TEST(Error, WrapWithoutPlaceholderKeepsFormatAndInner) {
  // Without %w the inner text is not shown, but the inner error is still kept and found.
  const Error e("ошибка", errNeedLogin());
  EXPECT_EQ(e.text(), "ошибка");
  EXPECT_TRUE(isNeedLogin(e));
}

TEST(Error, ResultCarriesEitherSide) {
  Result<int> ok = 3;
  Result<int> bad = std::unexpected(Error("нет"));
  EXPECT_EQ(*ok, 3);
  EXPECT_EQ(bad.error().text(), "нет");
}

}  // namespace
}  // namespace nemta
