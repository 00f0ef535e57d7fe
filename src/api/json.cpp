// Parsing under the program's JSON rules, and decoding of scalar fields.
#include "api/json.hpp"

#include <charconv>
#include <limits>

#include "text/utf8.hpp"

namespace nemta::json {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of a "\uXXXX" escape at `at` (the backslash), or -1.
int escapedUnit(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int d = hexDigit(s[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

bool isHigh(int unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(int unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// End of the JSON number starting at `at`, or `at` when none does by the
// grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
std::size_t numberEnd(std::string_view s, std::size_t at) {
  std::size_t i = at;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && isDigit(s[i]))
      ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return at;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return at;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return at;
  }
  return i;
}

// True when the number's magnitude is past the largest double. (A number
// too close to zero is no trouble: the parser takes it for zero.)
bool overflows(std::string_view number) {
  // The common case at no cost: without an exponent it takes 309 digits.
  if (number.size() < 309 && number.find_first_of("eE") == std::string_view::npos) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range either way: the decimal exponent of the first significant
  // digit tells overflow from underflow.
  long long lead = 0;  // digits before the point, or minus the zeros after it
  bool beforePoint = true;
  bool significant = false;
  std::size_t i = number.starts_with('-') ? 1 : 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      beforePoint = false;
    } else if (significant) {
      if (beforePoint) ++lead;
    } else if (number[i] != '0') {
      significant = true;
      if (beforePoint) lead = 1;
    } else if (!beforePoint) {
      --lead;
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (i < number.size()) {
    ++i;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size() && exponent < 1'000'000'000; ++i)
      exponent = exponent * 10 + (number[i] - '0');
  }
  return lead + (negative ? -exponent : exponent) > 0;
}

// Copies the body with invalid UTF-8 bytes and unpaired surrogate escapes
// replaced by U+FFFD, which the parser would otherwise reject, and numbers
// past the largest double replaced by it (the parser would refuse the whole
// body for one number, even in a member nobody reads); gives false when the
// value nests deeper than kMaxDepth or holds a NUL byte (the parser would
// take it for the end of the input and ignore what follows).
bool repair(std::string_view s, std::string& out) {
  out.reserve(s.size());
  int depth = 0;
  bool inString = false;
  for (std::size_t at = 0; at < s.size();) {
    const char c = s[at];
    if (c == '\0') return false;
    if (static_cast<unsigned char>(c) >= 0x80) {
      text::Rune r = text::decodeRune(s, at);
      if (r.valid) {
        out.append(s.substr(at, r.size));
      } else {
        out.append(text::kReplacementUtf8);
      }
      at += r.size;
      continue;
    }
    if (!inString) {
      if (c == '-' || isDigit(c)) {
        const std::size_t end = numberEnd(s, at);
        if (end > at) {
          const std::string_view number = s.substr(at, end - at);
          if (overflows(number)) {
            out.append(c == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308");
          } else {
            out.append(number);
          }
          at = end;
          continue;
        }
      }
      if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        if (++depth > kMaxDepth) return false;
      } else if (c == '}' || c == ']') {
        --depth;
      }
      out += c;
      ++at;
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\' && at + 1 < s.size()) {
      int unit = escapedUnit(s, at);
      if (unit >= 0 && (isHigh(unit) || isLow(unit))) {
        if (isHigh(unit) && isLow(escapedUnit(s, at + 6))) {
          out.append(s.substr(at, 12));
          at += 12;
        } else {
          out.append("\\ufffd");
          at += 6;
        }
        continue;
      }
      // Any other escape is two bytes as far as string boundaries go.
      out.append(s.substr(at, 2));
      at += 2;
      continue;
    }
    out += c;
    ++at;
  }
  return true;
}

}  // namespace

std::optional<Json> parse(std::string_view body) {
  // The parser skips a byte-order mark; the rules allow only white space.
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  std::string repaired;
  if (!repair(body, repaired)) return std::nullopt;
  Json v = Json::parse(repaired, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

bool equalFold(std::string_view key, std::string_view want) {
  if (key.size() != want.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char a = key[i];
    char b = want[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool decodeValue(const Json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

bool decodeValue(const Json& v, bool& out) {
  if (v.is_null()) return true;
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool decodeValue(const Json& v, std::int64_t& out) {
  if (v.is_null()) return true;
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return true;
  }
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  // A fraction, an exponent form or anything else is not an integer.
  return false;
}

bool decodeValue(const Json& v, double& out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

}  // namespace nemta::json
