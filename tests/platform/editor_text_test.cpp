// The editor's file: every line ended, by the system's line end, so that an
// editor or a tool that appends a line starts it on a line of its own.
#include <gtest/gtest.h>

#include "platform/editor.hpp"

namespace nemta::platform {
namespace {

TEST(EditorFile, EveryLineEndsTheSystemsWay) {
#ifdef _WIN32
  const std::string_view end = "\r\n";
#else
  const std::string_view end = "\n";
#endif
  const auto lines = [&](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view p : parts)
      out += std::string(p) + std::string(end);
    return out;
  };
  EXPECT_EQ(editorFileText(""), lines({""}));
  EXPECT_EQ(editorFileText("черновик"), lines({"черновик"}));
  EXPECT_EQ(editorFileText("раз\nдва"), lines({"раз", "два"}));
  EXPECT_EQ(editorFileText("раз\n\nтри"), lines({"раз", "", "три"}));
}

}  // namespace
}  // namespace nemta::platform
