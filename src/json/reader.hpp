// Reading one JSON text as a stream of events, for the one-pass decoder.
//
// The events and their order are nlohmann's SAX interface (null, boolean,
// number_integer, number_unsigned, number_float, string, key, start_object,
// end_object, start_array, end_array), and the grammar is as strict as its
// parser: what one accepts the other accepts, with the same events. The
// reason for a second reader is speed: a chat list of thousands of chats is
// read every second while a chat is busy, and nlohmann's lexer copies every
// byte twice (into the token and into its error context) one at a time.
// Here a text without escapes is copied once, as a whole.
//
// No recursion: nesting costs a byte of stack kept on the heap. A handler
// that returns false stops the reading, which then gives false.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace nemta::json {

namespace reader_detail {

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of a "\uXXXX" escape at `at` (the backslash), or -1.
inline int escapedUnit(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int d = hexValue(s[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

inline bool isHigh(int unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool isLow(int unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The end of the run from `at` of what a string holds as it is: printable
// ASCII other than the quote and the backslash, and well-formed UTF-8.
inline std::size_t plainEnd(std::string_view s, std::size_t at) {
  const std::size_t size = s.size();
  while (at < size) {
    const auto u = static_cast<unsigned char>(s[at]);
    if (u < 0x80) {
      if (u < 0x20 || u == '"' || u == '\\') break;
      ++at;
    } else if (u >= 0xC2 && u <= 0xDF && at + 1 < size &&
               (static_cast<unsigned char>(s[at + 1]) & 0xC0) == 0x80) {
      at += 2;  // Cyrillic among others, the common case past ASCII
    } else {
      const text::Rune r = text::decodeRune(s, at);
      if (!r.valid) break;
      at += r.size;
    }
  }
  return at;
}

class Reader {
 public:
  Reader(std::string_view s, std::size_t maxDepth) : s_(s), maxDepth_(maxDepth) {}

  template <class Handler>
  bool run(Handler& h) {
    skipSpace();
    for (;;) {
      // A value is expected here.
      if (at_ >= s_.size()) return false;
      const char c = s_[at_];
      if (c == '{' || c == '[') {
        const bool object = c == '{';
        if (open_.size() >= maxDepth_) return false;
        ++at_;
        if (!(object ? h.start_object(static_cast<std::size_t>(-1))
                     : h.start_array(static_cast<std::size_t>(-1)))) {
          return false;
        }
        skipSpace();
        if (at_ < s_.size() && s_[at_] == (object ? '}' : ']')) {
          ++at_;
          if (!(object ? h.end_object() : h.end_array())) return false;
        } else {
          open_.push_back(c);
          if (object && !key(h)) return false;
          continue;
        }
      } else if (!scalar(h)) {
        return false;
      }
      // After a value: the next one in its container, or its end.
      for (;;) {
        skipSpace();
        if (open_.empty()) return at_ == s_.size();
        if (at_ >= s_.size()) return false;
        const char next = s_[at_++];
        const bool object = open_.back() == '{';
        if (next == ',') {
          skipSpace();
          if (object && !key(h)) return false;
          break;
        }
        if (next != (object ? '}' : ']')) return false;
        open_.pop_back();
        if (!(object ? h.end_object() : h.end_array())) return false;
      }
    }
  }

 private:
  void skipSpace() {
    while (at_ < s_.size() && isSpace(s_[at_]))
      ++at_;
  }

  // `"name" :` with the space around it, at a member's start.
  template <class Handler>
  bool key(Handler& h) {
    if (at_ >= s_.size() || s_[at_] != '"' || !text()) return false;
    if (!h.key(text_)) return false;
    skipSpace();
    if (at_ >= s_.size() || s_[at_] != ':') return false;
    ++at_;
    skipSpace();
    return true;
  }

  template <class Handler>
  bool scalar(Handler& h) {
    const char c = s_[at_];
    if (c == '"') return text() && h.string(text_);
    if (c == 't') return word("true") && h.boolean(true);
    if (c == 'f') return word("false") && h.boolean(false);
    if (c == 'n') return word("null") && h.null();
    if (c == '-' || isDigit(c)) return number(h);
    return false;
  }

  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  // The string at `at_` (its opening quote) into text_.
  bool text() {
    text_.clear();
    std::size_t from = ++at_;
    for (;;) {
      at_ = plainEnd(s_, at_);
      if (at_ >= s_.size()) return false;
      const auto u = static_cast<unsigned char>(s_[at_]);
      if (u != '"' && u != '\\') return false;  // a control byte or broken UTF-8
      text_.append(s_.substr(from, at_ - from));
      if (u == '"') {
        ++at_;
        return true;
      }
      if (!escape()) return false;
      from = at_;
    }
  }

  // The escape at `at_` (its backslash), appended to text_.
  bool escape() {
    if (at_ + 1 >= s_.size()) return false;
    const char e = s_[at_ + 1];
    at_ += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        text_.push_back(e);
        return true;
      case 'b':
        text_.push_back('\b');
        return true;
      case 'f':
        text_.push_back('\f');
        return true;
      case 'n':
        text_.push_back('\n');
        return true;
      case 'r':
        text_.push_back('\r');
        return true;
      case 't':
        text_.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    // Back at the backslash: the escape's four digits, then maybe its pair.
    const int unit = escapedUnit(s_, at_ - 2);
    if (unit < 0 || isLow(unit)) return false;
    at_ += 4;
    char32_t cp = static_cast<char32_t>(unit);
    if (isHigh(unit)) {
      const int low = escapedUnit(s_, at_);
      if (!isLow(low)) return false;
      at_ += 6;
      cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
    }
    text::appendUtf8(text_, cp);
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; an integer too large for
  // 64 bits is given as a float, as nlohmann does.
  template <class Handler>
  bool number(Handler& h) {
    const std::size_t from = at_;
    auto digits = [&] {
      const std::size_t start = at_;
      while (at_ < s_.size() && isDigit(s_[at_]))
        ++at_;
      return at_ > start;
    };
    const bool negative = s_[at_] == '-';
    if (negative) ++at_;
    if (at_ < s_.size() && s_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    bool integer = true;
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return false;
      integer = false;
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return false;
      integer = false;
    }
    const char* first = s_.data() + from;
    const char* last = s_.data() + at_;
    if (integer && negative) {
      std::int64_t v = 0;
      const auto [end, ec] = std::from_chars(first, last, v);
      if (ec == std::errc{} && end == last) return h.number_integer(v);
    } else if (integer) {
      std::uint64_t v = 0;
      const auto [end, ec] = std::from_chars(first, last, v);
      if (ec == std::errc{} && end == last) return h.number_unsigned(v);
    }
    // The parser's own conversion, so that every float comes out the same.
    std::string token(first, last);
    const double v = std::strtod(token.c_str(), nullptr);
    return std::isfinite(v) && h.number_float(v, token);
  }

  std::string_view s_;
  std::size_t maxDepth_;
  std::size_t at_ = 0;
  std::string open_;  // '{' or '[' for every container not yet closed
  std::string text_;  // the last string or key, reused
};

}  // namespace reader_detail

// Reads `text` as exactly one JSON value with white space around it,
// calling the handler's events; false when the text is not well-formed,
// nests deeper than `maxDepth` or a handler stopped the reading.
template <class Handler>
bool readEvents(std::string_view text, Handler& h,
                std::size_t maxDepth = static_cast<std::size_t>(-1)) {
  reader_detail::Reader r(text, maxDepth);
  return r.run(h);
}

}  // namespace nemta::json
