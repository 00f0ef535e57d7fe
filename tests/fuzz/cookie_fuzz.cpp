// libFuzzer target: no Set-Cookie line crashes the jar, no cookie it keeps
// has an empty name, and what it sends never holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/cookie_jar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  nemta::CookieJar jar;
  const nemta::CookieJar::Target site{"a.example.com", "/api/v1/me", true};
  const nemta::CookieJar::Time now = 1797325200;
  // Each line of the input is one Set-Cookie value from the same answer.
  for (std::size_t at = 0; at <= input.size();) {
    const auto end = std::min(input.find('\n', at), input.size());
    jar.receive(input.substr(at, end - at), site, now);
    at = end + 1;
  }
  nemta::CookieJar::Time t = 0;
  (void)nemta::parseCookieDate(input, t);
  for (const auto& c : jar.matching(site, now)) {
    if (c.Name.empty()) std::abort();
  }
  if (jar.header(site, now).find('\n') != std::string::npos) std::abort();
  return 0;
}
