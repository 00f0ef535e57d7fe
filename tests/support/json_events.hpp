// The events of a JSON reading, written down one per line, for comparing
// the program's reader with nlohmann's parser on the same text.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace nemta::testing {

struct EventLog {
  using string_t = std::string;
  using number_integer_t = std::int64_t;
  using number_unsigned_t = std::uint64_t;
  using number_float_t = double;
  using binary_t = nlohmann::json::binary_t;

  std::string log;

  bool null() { return add("null"); }
  bool boolean(bool v) { return add(v ? "true" : "false"); }
  bool number_integer(std::int64_t v) { return add(fmt::format("int {}", v)); }
  bool number_unsigned(std::uint64_t v) { return add(fmt::format("uint {}", v)); }
  // The bits, so that a float that differs in its last digit shows.
  bool number_float(double v, const std::string&) { return add(fmt::format("float {:a}", v)); }
  bool string(std::string& v) { return add("string " + v); }
  bool binary(binary_t&) { return add("binary"); }
  bool key(std::string& v) { return add("key " + v); }
  bool start_object(std::size_t) { return add("{"); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  bool add(std::string_view event) {
    log.append(event);
    log.push_back('\n');
    return true;
  }
};

// The events of a well-formed text, or nullopt.
inline std::optional<std::string> readerEvents(std::string_view text) {
  EventLog events;
  if (!json::readEvents(text, events)) return std::nullopt;
  return events.log;
}

inline std::optional<std::string> nlohmannEvents(std::string_view text) {
  EventLog events;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &events)) return std::nullopt;
  return events.log;
}

// Texts on which the two differ by design, before the program's rules
// mend or refuse them: a NUL byte (nlohmann stops there) and a leading
// byte-order mark (nlohmann skips it).
inline bool comparable(std::string_view text) {
  return text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
}

}  // namespace nemta::testing
