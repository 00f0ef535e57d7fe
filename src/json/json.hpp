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
#include <memory>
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

namespace detail {

// One scalar as the parser reports it.
struct Scalar {
  enum class Kind : std::uint8_t { Bool, Int, Uint, Float, String } kind;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string* s = nullptr;  // may be moved from
};

struct TypeOps;

// Where a value goes: a type and an object of it; no type: nowhere.
struct Slot {
  const TypeOps* type = nullptr;
  void* at = nullptr;
};

// A value filled on the side of the one it will replace; its deleter knows
// its type.
using SideValue = std::unique_ptr<void, void (*)(void*)>;

template <class T, class... Args>
SideValue makeSide(Args&&... args) {
  return SideValue(new T(std::forward<Args>(args)...), [](void* v) { delete static_cast<T*>(v); });
}

// How a C++ type is filled from the parser's events, for decoding straight
// from the body without building a document first.
struct TypeOps {
  enum class Kind : std::uint8_t { Scalar, Record, Vector, Map, Optional } kind;
  // Scalar: takes a non-null scalar; false when it is of the wrong type.
  bool (*scalar)(void* at, Scalar& v) = nullptr;
  // Record: the member under `key` and its index in the table.
  bool (*member)(void* at, std::string_view key, Slot& slot, int& index) = nullptr;
  // Record: the document-based decoding, for the rare body it is kept for.
  bool (*document)(const Json& v, void* at) = nullptr;
  // Vector: emptied at the start, an element appended (or, for a container
  // with `make`, each element made on the side and committed).
  void (*clear)(void* at) = nullptr;
  void* (*append)(void* at) = nullptr;
  // Vector elements, map values and optionals: the type inside.
  const TypeOps* inner = nullptr;
  // Record, map and optional: a value filled on the side (a copy of what is
  // there, or a fresh one), then moved in (under `key` for a map) or dropped.
  SideValue (*make)(void* at) = nullptr;
  void (*commit)(void* at, void* temp, std::string& key) = nullptr;
};

template <class T>
struct Ops;

}  // namespace detail

template <class R>
struct Field {
  std::string_view key;
  bool (*decode)(const Json&, R&);
  // Sets the member under `key` in an object; an absent optional is skipped.
  void (*encode)(const R&, std::string_view key, Json& obj);
  const detail::TypeOps* type;
  void* (*member)(void* record);
};

template <class R>
concept Record = requires {
  R::jsonFields();
};

// A record to fill, whatever its type.
struct Target {
  const detail::TypeOps* type;
  void* record;
};
template <Record R>
Target target(R& r) {
  return {&detail::Ops<R>::table, &r};
}

// Fills `main` from a whole body under the rules above, in one pass over
// the text. `also`, when given, takes the members of the body's top level
// that are scalars; its wrong types are not counted. False when the body is
// not one well-formed value (then nothing is filled) or a member of `main`
// had the wrong type (the rest is filled).
bool decodeInto(std::string_view body, Target main, const Target* also = nullptr);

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
  return decodeInto(body, target(out));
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

// A class around it, for its record type among its arguments: a function
// template whose only argument is a member of a record in an unnamed
// namespace is given external linkage by GCC, and two such records of one
// name in two files then share one (wrong) function.
template <class R, auto M>
struct MemberAt {
  static void* at(void* r) { return &(static_cast<R*>(r)->*M); }
};

bool fillString(void* at, Scalar& v);
bool fillBool(void* at, Scalar& v);
bool fillInt(void* at, Scalar& v);
bool fillDouble(void* at, Scalar& v);

template <>
struct Ops<std::string> {
  static constexpr TypeOps table{.kind = TypeOps::Kind::Scalar, .scalar = &fillString};
};
template <>
struct Ops<bool> {
  static constexpr TypeOps table{.kind = TypeOps::Kind::Scalar, .scalar = &fillBool};
};
template <>
struct Ops<std::int64_t> {
  static constexpr TypeOps table{.kind = TypeOps::Kind::Scalar, .scalar = &fillInt};
};
template <>
struct Ops<double> {
  static constexpr TypeOps table{.kind = TypeOps::Kind::Scalar, .scalar = &fillDouble};
};

template <class T>
struct Ops<std::optional<T>> {
  static SideValue make(void* at) {
    const auto& opt = *static_cast<std::optional<T>*>(at);
    return opt ? makeSide<T>(*opt) : makeSide<T>();
  }
  static void commit(void* at, void* temp, std::string&) {
    *static_cast<std::optional<T>*>(at) = std::move(*static_cast<T*>(temp));
  }
  static constexpr TypeOps table{
      .kind = TypeOps::Kind::Optional, .inner = &Ops<T>::table, .make = &make, .commit = &commit};
};

template <class T>
struct Ops<std::vector<T>> {
  static void clear(void* at) { static_cast<std::vector<T>*>(at)->clear(); }
  static void* append(void* at) { return &static_cast<std::vector<T>*>(at)->emplace_back(); }
  static constexpr TypeOps table{
      .kind = TypeOps::Kind::Vector, .clear = &clear, .append = &append, .inner = &Ops<T>::table};
};

template <class T>
struct Ops<std::map<std::string, T>> {
  static SideValue make(void*) { return makeSide<T>(); }
  static void commit(void* at, void* temp, std::string& key) {
    (*static_cast<std::map<std::string, T>*>(at))[std::move(key)] =
        std::move(*static_cast<T*>(temp));
  }
  static constexpr TypeOps table{
      .kind = TypeOps::Kind::Map, .inner = &Ops<T>::table, .make = &make, .commit = &commit};
};

template <Record R>
struct Ops<R> {
  static bool member(void* at, std::string_view key, Slot& slot, int& index) {
    static constexpr auto fields = R::jsonFields();
    static_assert(fields.size() <= 64, "members are told apart by a 64-bit mask");
    int found = -1;
    for (std::size_t i = 0; i < fields.size() && found < 0; ++i) {
      if (fields[i].key == key) found = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < fields.size() && found < 0; ++i) {
      if (equalFold(key, fields[i].key)) found = static_cast<int>(i);
    }
    if (found < 0) return false;
    const auto& f = fields[static_cast<std::size_t>(found)];
    slot = {f.type, f.member(at)};
    index = found;
    return true;
  }
  static bool document(const Json& v, void* at) { return decodeValue(v, *static_cast<R*>(at)); }
  static SideValue make(void* at) { return makeSide<R>(*static_cast<R*>(at)); }
  static void commit(void* at, void* temp, std::string&) {
    *static_cast<R*>(at) = std::move(*static_cast<R*>(temp));
  }
  static constexpr TypeOps table{.kind = TypeOps::Kind::Record,
                                 .member = &member,
                                 .document = &document,
                                 .make = &make,
                                 .commit = &commit};
};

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
  using Type = typename detail::MemberOf<decltype(M)>::type;
  return {key, &detail::decodeMember<M>, &detail::encodeMember<M>, &detail::Ops<Type>::table,
          &detail::MemberAt<detail::RecordOf<M>, M>::at};
}

}  // namespace nemta::json
