// Windows' clipboard: written by the program, and read back here through
// the same API another program would use.
#include "platform/clipboard.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace nemta::platform {
namespace {

std::wstring readClipboard() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<not opened>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST(Clipboard, TextGoesOnAndReadsBackWithWindowsLineEnds) {
  ASSERT_TRUE(hasClipboard());
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"привет", L"привет"},
      {"раз\nдва\r\nтри", L"раз\r\nдва\r\nтри"},
      {"✅ 日本語 ❤️ 😀", L"✅ 日本語 ❤️ \U0001F600"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(copyToClipboard(c.utf8)) << c.utf8;
    EXPECT_EQ(readClipboard(), c.wide) << c.utf8;
  }
}

}  // namespace
}  // namespace nemta::platform
