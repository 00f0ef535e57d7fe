// Parsing under the program's JSON rules, and decoding of scalar fields.
#include "json/json.hpp"

#include <charconv>
#include <limits>
#include <set>
#include <utility>

#include "json/reader.hpp"
#include "text/utf8.hpp"

namespace nemta::json {
namespace {

using reader_detail::escapedUnit;
using reader_detail::isDigit;
using reader_detail::isHigh;
using reader_detail::isLow;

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

// Mends the body where the parser would refuse what the rules accept:
// invalid UTF-8 bytes and unpaired surrogate escapes become U+FFFD, numbers
// past the largest double become it (the parser would refuse the whole body
// for one number, even in a member nobody reads). Gives false when the value
// nests deeper than kMaxDepth or holds a NUL byte (the parser would take it
// for the end of the input and ignore what follows). `out` is written only
// from the first change on, and stays empty when nothing needed mending.
bool repair(std::string_view s, std::string& out) {
  std::size_t kept = 0;  // the body up to here is either in `out` or unchanged
  auto mend = [&](std::size_t at, std::size_t size, std::string_view with) {
    if (out.empty()) out.reserve(s.size() + 16);
    out.append(s.substr(kept, at - kept));
    out.append(with);
    kept = at + size;
  };
  int depth = 0;
  bool inString = false;
  for (std::size_t at = 0; at < s.size();) {
    const char c = s[at];
    if (inString) {
      // The bulk of a body at little cost: text that needs nothing, ASCII
      // or a well-formed two-byte character (Cyrillic among them).
      const std::size_t end = reader_detail::plainEnd(s, at);
      if (end > at) {
        at = end;
        continue;
      }
    }
    if (c == '\0') return false;
    if (static_cast<unsigned char>(c) >= 0x80) {
      text::Rune r = text::decodeRune(s, at);
      if (!r.valid) mend(at, r.size, text::kReplacementUtf8);
      at += r.size;
      continue;
    }
    if (!inString) {
      if (c == '-' || isDigit(c)) {
        const std::size_t end = numberEnd(s, at);
        if (end > at) {
          if (overflows(s.substr(at, end - at))) {
            mend(at, end - at, c == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308");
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
      ++at;
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\' && at + 1 < s.size()) {
      int unit = escapedUnit(s, at);
      if (unit >= 0 && (isHigh(unit) || isLow(unit))) {
        if (isHigh(unit) && isLow(escapedUnit(s, at + 6))) {
          at += 12;
        } else {
          mend(at, 6, "\\ufffd");
          at += 6;
        }
        continue;
      }
      // Any other escape is two bytes as far as string boundaries go.
      at += 2;
      continue;
    }
    ++at;
  }
  if (kept > 0) out.append(s.substr(kept));
  return true;
}

// The text the parser reads: the body itself, or its mended copy in
// `scratch`; nullopt when the rules refuse the body before parsing.
std::optional<std::string_view> parserInput(std::string_view body, std::string& scratch) {
  // The parser skips a byte-order mark; the rules allow only white space.
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (!repair(body, scratch)) return std::nullopt;
  return scratch.empty() ? body : std::string_view(scratch);
}

// Fills records from the parser's events as they come: no document is
// built. The result equals decoding the document, with one exception it
// cannot see coming: a member given twice in one object (the document keeps
// the last at the first one's place). The pass stops there and the caller
// decodes the document instead.
class Filler {
 public:
  Filler(detail::Slot root, const Target* also) : root_(root), also_(also) {}
  Filler(const Filler&) = delete;
  Filler& operator=(const Filler&) = delete;

  bool twice() const { return twice_; }
  bool failed() const { return fails_ > 0; }

  bool null() {
    alsoNext_ = {};
    if (skip_ > 0) return true;
    const std::size_t mark = pending_.size();
    (void)enter(take(), /*isNull=*/true);
    settle(mark);
    return true;
  }
  bool boolean(bool v) { return scalar({.kind = Kind::Bool, .b = v}); }
  bool number_integer(std::int64_t v) { return scalar({.kind = Kind::Int, .i = v}); }
  bool number_unsigned(std::uint64_t v) { return scalar({.kind = Kind::Uint, .u = v}); }
  bool number_float(double v, const std::string&) { return scalar({.kind = Kind::Float, .d = v}); }
  bool string(std::string& v) { return scalar({.kind = Kind::String, .s = &v}); }

  bool start_object(std::size_t) { return open(/*isObject=*/true); }
  bool start_array(std::size_t) { return open(/*isObject=*/false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    if (skip_ > 0) return true;
    Frame& f = frames_.back();
    if (f.type->kind == detail::TypeOps::Kind::Map) {
      if (!f.keys.insert(k).second) return stopTwice();
      f.key = std::move(k);
      return true;
    }
    f.next = {};
    int index = 0;
    if (f.type->member(f.at, k, f.next, index)) {
      if (f.seen & (std::uint64_t{1} << index)) return stopTwice();
      f.seen |= std::uint64_t{1} << index;
    }
    alsoNext_ = {};
    if (also_ != nullptr && frames_.size() == 1) {
      if (also_->type->member(also_->record, k, alsoNext_, index)) {
        if (alsoSeen_ & (std::uint64_t{1} << index)) return stopTwice();
        alsoSeen_ |= std::uint64_t{1} << index;
      }
    }
    return true;
  }

 private:
  using Kind = detail::Scalar::Kind;
  using TypeKind = detail::TypeOps::Kind;

  // A record, vector or map being filled.
  struct Frame {
    const detail::TypeOps* type;
    void* at;
    std::size_t pendingMark;                    // the side values of its own slot
    detail::Slot next{};                        // a record's member under the last key
    std::uint64_t seen = 0;                     // a record's members given so far
    std::string key{};                          // a map's last key
    std::set<std::string, std::less<>> keys{};  // a map's keys so far
  };

  // A value filled on the side, moved in once complete without a wrong type
  // (or, with failsBefore kAlways, in any case).
  static constexpr int kAlways = -1;
  struct Pending {
    const detail::TypeOps* type;
    void* at;
    detail::SideValue temp;  // a pass stopped early leaves it unmoved
    int failsBefore;
    std::string key;
  };

  // A scalar into a slot of the other record: only scalars and optionals
  // of them take one.
  static bool fillAlone(detail::Slot s, detail::Scalar& v) {
    if (s.type->kind == TypeKind::Scalar) return s.type->scalar(s.at, v);
    if (s.type->kind != TypeKind::Optional) return false;
    const detail::SideValue temp = s.type->make(s.at);
    const bool ok = fillAlone({s.type->inner, temp.get()}, v);
    std::string noKey;
    if (ok) s.type->commit(s.at, temp.get(), noKey);
    return ok;
  }

  bool stopTwice() {
    twice_ = true;
    return false;
  }

  // A side value for the container or optional at `at`, kept until settled.
  void* aside(const detail::TypeOps* type, void* at, int failsBefore, std::string key) {
    detail::SideValue temp = type->make(at);
    void* value = temp.get();
    pending_.push_back({type, at, std::move(temp), failsBefore, std::move(key)});
    return value;
  }

  // The slot the next value goes to: the root, a record's member, a new
  // element of a vector or a new value of a map.
  detail::Slot take() {
    if (frames_.empty()) return std::exchange(root_, {});
    Frame& f = frames_.back();
    switch (f.type->kind) {
      case TypeKind::Record:
        return std::exchange(f.next, {});
      case TypeKind::Vector:
        if (f.type->make != nullptr) {
          // Filled on the side and then added, wrong types and all, as an
          // element added first and filled after.
          return {f.type->inner, aside(f.type, f.at, kAlways, {})};
        }
        return {f.type->inner, f.type->append(f.at)};
      default: {  // a map
        return {f.type->inner, aside(f.type, f.at, fails_, std::move(f.key))};
      }
    }
  }

  // Past the optionals around the slot; a null fills none of them.
  detail::Slot enter(detail::Slot s, bool isNull) {
    while (s.type != nullptr && s.type->kind == TypeKind::Optional) {
      if (isNull) return {};
      s = {s.type->inner, aside(s.type, s.at, fails_, {})};
    }
    return s;
  }

  // Moves in the side values pushed since `mark` that were filled without
  // a wrong type, innermost first.
  void settle(std::size_t mark) {
    while (pending_.size() > mark) {
      Pending& p = pending_.back();
      if (p.failsBefore == kAlways || fails_ == p.failsBefore) {
        p.type->commit(p.at, p.temp.get(), p.key);
      }
      pending_.pop_back();
    }
  }

  bool scalar(detail::Scalar v) {
    if (skip_ > 0) return true;
    if (alsoNext_.type != nullptr) {
      // The other record gets its own copy of a text.
      std::string copy;
      detail::Scalar mine = v;
      if (v.s != nullptr) {
        copy = *v.s;
        mine.s = &copy;
      }
      (void)fillAlone(std::exchange(alsoNext_, {}), mine);
    }
    const std::size_t mark = pending_.size();
    const detail::Slot s = enter(take(), false);
    if (s.type != nullptr && (s.type->kind != TypeKind::Scalar || !s.type->scalar(s.at, v))) {
      ++fails_;
    }
    settle(mark);
    return true;
  }

  bool open(bool isObject) {
    alsoNext_ = {};
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    const std::size_t mark = pending_.size();
    const detail::Slot s = enter(take(), false);
    if (s.type == nullptr) {
      skip_ = 1;
      return true;
    }
    const bool fits = isObject ? s.type->kind == TypeKind::Record || s.type->kind == TypeKind::Map
                               : s.type->kind == TypeKind::Vector;
    if (!fits) {
      ++fails_;
      settle(mark);
      skip_ = 1;
      return true;
    }
    if (s.type->kind == TypeKind::Vector) s.type->clear(s.at);
    frames_.push_back({.type = s.type, .at = s.at, .pendingMark = mark});
    return true;
  }

  bool close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    const std::size_t mark = frames_.back().pendingMark;
    frames_.pop_back();
    settle(mark);
    return true;
  }

  detail::Slot root_;
  const Target* also_;
  detail::Slot alsoNext_;
  std::uint64_t alsoSeen_ = 0;
  std::vector<Frame> frames_;
  std::vector<Pending> pending_;
  int fails_ = 0;
  int skip_ = 0;  // depth inside a value nobody reads
  bool twice_ = false;
};

}  // namespace

std::optional<Json> parse(std::string_view body) {
  std::string scratch;
  const std::optional<std::string_view> input = parserInput(body, scratch);
  if (!input) return std::nullopt;
  Json v = Json::parse(input->begin(), input->end(), nullptr, /*allow_exceptions=*/false);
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

namespace nemta::json {

bool decodeInto(std::string_view body, Target main, const Target* also) {
  // Filled on copies: a body that turns out malformed fills nothing.
  struct Work {
    detail::SideValue main;
    std::optional<detail::SideValue> also;
    Target alsoTarget{};
  };
  const auto fresh = [&] {
    Work w{main.type->make(main.record), std::nullopt, {}};
    if (also != nullptr) {
      w.also.emplace(also->type->make(also->record));
      w.alsoTarget = {also->type, w.also->get()};
    }
    return w;
  };
  // A body that reads as it stands needs no mending: everything the
  // mending changes or refuses, the reader refuses too. So the common body
  // is read once, and only one that fails is mended and read again.
  Work work = fresh();
  std::optional<Filler> filler;
  filler.emplace(detail::Slot{main.type, work.main.get()},
                 also != nullptr ? &work.alsoTarget : nullptr);
  bool wellFormed = readEvents(body, *filler, kMaxDepth);
  if (!wellFormed && !filler->twice()) {
    std::string scratch;
    const std::optional<std::string_view> input = parserInput(body, scratch);
    if (!input || scratch.empty()) return false;  // the same text would fail the same way
    work = fresh();
    filler.emplace(detail::Slot{main.type, work.main.get()},
                   also != nullptr ? &work.alsoTarget : nullptr);
    wellFormed = readEvents(*input, *filler, kMaxDepth);
  }
  std::string unused;
  if (wellFormed) {
    main.type->commit(main.record, work.main.get(), unused);
    if (also != nullptr) also->type->commit(also->record, work.also->get(), unused);
    return !filler->failed();
  }
  if (!filler->twice()) return false;
  const std::optional<Json> v = parse(body);
  if (!v) return false;
  if (also != nullptr) (void)also->type->document(*v, also->record);
  return main.type->document(*v, main.record);
}

}  // namespace nemta::json

namespace nemta::json::detail {

bool fillString(void* at, Scalar& v) {
  if (v.kind != Scalar::Kind::String) return false;
  *static_cast<std::string*>(at) = std::move(*v.s);
  return true;
}

bool fillBool(void* at, Scalar& v) {
  if (v.kind != Scalar::Kind::Bool) return false;
  *static_cast<bool*>(at) = v.b;
  return true;
}

bool fillInt(void* at, Scalar& v) {
  auto& out = *static_cast<std::int64_t*>(at);
  if (v.kind == Scalar::Kind::Int) {
    out = v.i;
    return true;
  }
  // A fraction, an exponent form or anything else is not an integer.
  if (v.kind != Scalar::Kind::Uint ||
      v.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return false;
  }
  out = static_cast<std::int64_t>(v.u);
  return true;
}

bool fillDouble(void* at, Scalar& v) {
  auto& out = *static_cast<double*>(at);
  switch (v.kind) {
    case Scalar::Kind::Int:
      out = static_cast<double>(v.i);
      return true;
    case Scalar::Kind::Uint:
      out = static_cast<double>(v.u);
      return true;
    case Scalar::Kind::Float:
      out = v.d;
      return true;
    default:
      return false;
  }
}

}  // namespace nemta::json::detail
