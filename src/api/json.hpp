// JSON decoding and encoding for every record the program reads or writes.
//
// A record lists its members once, as a table of {key, field} entries in its
// static `jsonFields()`; the generic code below does the rest, following one
// set of rules:
// - the body is exactly one JSON value, optionally surrounded by white space;
// - object keys match a record's keys exactly, else without regard to ASCII
//   letter case; unknown keys are ignored; of duplicate keys the last wins;
// - a missing key or null leaves the field as it was;
// - a value of the wrong type leaves its field and makes the decoding fail,
//   while the other members are still filled in;
// - invalid UTF-8 and lone UTF-16 surrogate escapes become U+FFFD.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace nemta::json {

using Json = nlohmann::ordered_json;

// Deeper values are refused: nothing the program reads nests beyond a few
// levels, and copying or printing a very deep value overflows the stack.
inline constexpr int kMaxDepth = 256;

// Parses a whole body under the rules above; nullopt when it is not one
// well-formed JSON value.
std::optional<Json> parse(std::string_view body);

template <class R>
struct Field {
  std::string_view key;
  bool (*decode)(const Json&, R&);
  // Sets the member under `key` in an object; an absent optional is skipped.
  void (*encode)(const R&, std::string_view key, Json& obj);
};

template <class R>
concept Record = requires {
  R::jsonFields();
};

bool decodeValue(const Json& v, std::string& out);
bool decodeValue(const Json& v, bool& out);
bool decodeValue(const Json& v, std::int64_t& out);
bool decodeValue(const Json& v, double& out);
template <class T>
bool decodeValue(const Json& v, std::optional<T>& out);
template <class T>
bool decodeValue(const Json& v, std::vector<T>& out);
template <class T>
bool decodeValue(const Json& v, std::map<std::string, T>& out);
template <Record R>
bool decodeValue(const Json& v, R& out);

template <class T>
Json encodeValue(const T& v);
template <class T>
Json encodeValue(const std::vector<T>& v);
template <class T>
Json encodeValue(const std::map<std::string, T>& v);
template <Record R>
Json encodeValue(const R& r);

// True when `key` equals `want` ignoring ASCII letter case.
bool equalFold(std::string_view key, std::string_view want);

template <class T>
bool decodeValue(const Json& v, std::optional<T>& out) {
  if (v.is_null()) return true;
  T value{};
  if (out) value = *out;
  bool ok = decodeValue(v, value);
  if (ok) out = std::move(value);
  return ok;
}

template <class T>
bool decodeValue(const Json& v, std::vector<T>& out) {
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  bool ok = true;
  for (const Json& item : v) {
    ok = decodeValue(item, out.emplace_back()) && ok;
  }
  return ok;
}

template <class T>
bool decodeValue(const Json& v, std::map<std::string, T>& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  bool ok = true;
  for (const auto& [key, item] : v.items()) {
    T value{};
    if (decodeValue(item, value)) {
      out[key] = std::move(value);
    } else {
      ok = false;
    }
  }
  return ok;
}

template <Record R>
bool decodeValue(const Json& v, R& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  static constexpr auto fields = R::jsonFields();
  bool ok = true;
  for (const auto& [key, item] : v.items()) {
    const Field<R>* match = nullptr;
    for (const auto& f : fields) {
      if (f.key == key) {
        match = &f;
        break;
      }
    }
    if (!match) {
      for (const auto& f : fields) {
        if (equalFold(key, f.key)) {
          match = &f;
          break;
        }
      }
    }
    if (match && !item.is_null()) ok = match->decode(item, out) && ok;
  }
  return ok;
}

// Decodes a whole body into `out`. A body that is not well-formed fills
// nothing; a wrong-typed member fails the call but the rest is filled.
template <Record R>
bool decode(std::string_view body, R& out) {
  std::optional<Json> v = parse(body);
  return v && decodeValue(*v, out);
}

template <class T>
Json encodeValue(const T& v) {
  return Json(v);
}

template <class T>
Json encodeValue(const std::vector<T>& v) {
  Json arr = Json::array();
  for (const T& item : v)
    arr.push_back(encodeValue(item));
  return arr;
}

template <class T>
Json encodeValue(const std::map<std::string, T>& v) {
  Json obj = Json::object();
  for (const auto& [key, item] : v)
    obj[key] = encodeValue(item);
  return obj;
}

template <Record R>
Json encodeValue(const R& r) {
  Json obj = Json::object();
  for (const auto& f : R::jsonFields())
    f.encode(r, f.key, obj);
  return obj;
}

// The text of a record: members in table order, absent optionals left out,
// invalid UTF-8 written as U+FFFD.
template <Record R>
std::string encode(const R& r, int indent = -1) {
  return encodeValue(r).dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace detail {

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using record = R;
  using type = T;
};

template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::record;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <auto M>
bool decodeMember(const Json& v, RecordOf<M>& r) {
  return decodeValue(v, r.*M);
}

template <auto M>
void encodeMember(const RecordOf<M>& r, std::string_view key, Json& obj) {
  const auto& value = r.*M;
  if constexpr (IsOptional<std::remove_cvref_t<decltype(value)>>::value) {
    if (value) obj[std::string(key)] = encodeValue(*value);
  } else {
    obj[std::string(key)] = encodeValue(value);
  }
}

}  // namespace detail

// One table entry: field<&Rec::Name>("name").
template <auto M>
constexpr Field<detail::RecordOf<M>> field(std::string_view key) {
  return {key, &detail::decodeMember<M>, &detail::encodeMember<M>};
}

}  // namespace nemta::json
