/*
 * Checks base64 on inputs of zero to six bytes, covering every padding length, and on bytes above
 * 0x7f.
 */
#include "text/base64.hpp"

#include <gtest/gtest.h>

namespace nemta::text {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(base64(in), out) << in;
  // Sixteen bits split into 63, 63 and 56, then one pad.
  EXPECT_EQ(base64("\xff\xfe\x00"), "//4=");  // std::string_view stops at the NUL
}

}  // namespace
}  // namespace nemta::text
