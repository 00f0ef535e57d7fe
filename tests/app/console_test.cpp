// Console texts and their colour pieces.
#include "app/console.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/env.hpp"

namespace nemta::console {
namespace {

// Pins the exact bytes of the failure text and the colour helpers, with NO_COLOR set, empty and
// absent and with different terminal flags. The variable and the flags outlive a test, so a test
// that changes them resets them before it ends.
TEST(Console, FailTextFollowsNoColor) {
  const Error err("нет связи с example.org");
  nemta::testing::setEnv("NO_COLOR", "1");
  EXPECT_EQ(failText(err), "\n  ✗ нет связи с example.org\n\n");
  EXPECT_EQ(red(), "");
  nemta::testing::setEnv("NO_COLOR", "");  // empty means colours stay
  EXPECT_EQ(failText(err), "\n  \x1b[38;5;203m✗\x1b[0m нет связи с example.org\n\n");
  nemta::testing::unsetEnv("NO_COLOR");
  EXPECT_EQ(accent(), "\x1b[38;5;135m");
}

TEST(Console, NoColourPiecesIntoAStreamThatIsNotATerminal) {
  nemta::testing::unsetEnv("NO_COLOR");
  const Error err("нет связи с example.org");
  // The flags act separately: (true, false) strips failText but leaves accent() coloured, and
  // (false, true) does the reverse.
  setTerminals(true, false);
  EXPECT_EQ(failText(err), "\n  ✗ нет связи с example.org\n\n");
  EXPECT_EQ(accent(), "\x1b[38;5;135m");
  setTerminals(false, true);
  EXPECT_EQ(failText(err), "\n  \x1b[38;5;203m✗\x1b[0m нет связи с example.org\n\n");
  EXPECT_EQ(accent(), "");
  EXPECT_EQ(bold(), "");
  setTerminals(true, true);
}

TEST(Console, FailTextKeepsServiceTextInert) {
  nemta::testing::setEnv("NO_COLOR", "1");
  // ESC and BEL each turn into U+FFFD while the printable characters between them stay.
  EXPECT_EQ(failText(Error("\x1b]0;x\x07")), "\n  ✗ \uFFFD]0;x\uFFFD\n\n");
  nemta::testing::unsetEnv("NO_COLOR");
}

}  // namespace
}  // namespace nemta::console
