#include "api/chats_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "json/reader.hpp"
#include "platform/trace.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nemta {
namespace {

// The answer with the list as records.
struct ListAnswer {
  PackedChats Chats;
  static constexpr auto jsonFields() {
    return std::array{json::field<&ListAnswer::Chats>("chats")};
  }
};

// The answer with every chat cut down to "{}": what is left is checked and
// its envelope read by the same decoder.
struct Placeholder {
  static constexpr std::array<json::Field<Placeholder>, 0> jsonFields() { return {}; }
};
struct SkeletonAnswer {
  std::vector<Placeholder> Chats;
  static constexpr auto jsonFields() {
    return std::array{json::field<&SkeletonAnswer::Chats>("chats")};
  }
};

std::uint64_t nextVersion() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// A 64-bit hash of a chat's bytes, eight at a time; the seed differs from
// run to run, so that no body can be made to collide on purpose.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

std::uint64_t word(const char* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  return w;
}

std::uint64_t hashBytes(std::string_view s, std::uint64_t seed) {
  constexpr std::uint64_t k0 = 0xa0761d6478bd642full;
  constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbull;
  constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ull;
  const char* p = s.data();
  std::size_t left = s.size();
  std::uint64_t h = seed ^ mix(s.size() ^ k0, k1);
  for (; left >= 16; p += 16, left -= 16)
    h = mix(word(p) ^ k1, word(p + 8) ^ h);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (left > 8) {
    a = word(p);
    std::memcpy(&b, p + 8, left - 8);
  } else {
    std::memcpy(&a, p, left);
  }
  return mix(mix(a ^ k2, b ^ h) ^ k0, s.size() ^ k1);
}

using json::reader_detail::isSpace;

std::size_t skipSpace(std::string_view s, std::size_t at) {
  while (at < s.size() && isSpace(s[at]))
    ++at;
  return at;
}

// Past the string whose opening quote is at `at`; npos when it does not end.
// Only the quote and the backslash matter: an escape is the backslash and
// the byte after it, whatever they are. (Only the top level's few strings
// come here; the chats go by blocks.)
std::size_t stringEnd(std::string_view s, std::size_t at) {
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '"') return i + 1;
    if (s[i] == '\\') ++i;
  }
  return std::string_view::npos;
}

// Where a 64-byte block holds a quote, a backslash, an opening bracket ("{"
// or "[") and a closing one, a bit for each byte.
struct Block {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t open = 0;
  std::uint64_t close = 0;
};

Block classify(const char* p) {
  Block b;
#if defined(__SSE2__)
  // Setting 0x20 makes "[" a "{" and "]" a "}", and no other byte either.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i fold = _mm_set1_epi8(0x20);
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i folded = _mm_or_si128(v, fold);
    const auto bits = [k](__m128i eq) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(eq))} << (16 * k);
    };
    b.quote |= bits(_mm_cmpeq_epi8(v, quote));
    b.backslash |= bits(_mm_cmpeq_epi8(v, backslash));
    b.open |= bits(_mm_cmpeq_epi8(folded, open));
    b.close |= bits(_mm_cmpeq_epi8(folded, close));
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case '"':
        b.quote |= bit;
        break;
      case '\\':
        b.backslash |= bit;
        break;
      case '{':
      case '[':
        b.open |= bit;
        break;
      case '}':
      case ']':
        b.close |= bit;
        break;
      default:
        break;
    }
  }
#endif
  return b;
}

// Each bit the parity of the bits up to it: from an opening quote up to its
// closing one, where no backslash is.
std::uint64_t prefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Past the object or array at `at`, its brackets counted outside strings;
// npos when the body ends first. The bulk goes 64 bytes at a time: in a
// block without a backslash the quotes alone tell which brackets count. A
// block with one goes byte by byte, where an escape is the backslash and
// the byte after it.
std::size_t containerEnd(std::string_view s, std::size_t at) {
  const std::size_t n = s.size();
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  std::size_t bytewiseUntil = 0;
  while (at < n) {
    if (at + 64 <= n && at >= bytewiseUntil && !escaped) {
      const Block b = classify(s.data() + at);
      if (b.backslash == 0) {
        std::uint64_t strings = prefixXor(b.quote);
        if (inString) strings = ~strings;
        const std::uint64_t open = b.open & ~strings;
        const std::uint64_t close = b.close & ~strings;
        for (std::uint64_t m = open | close; m != 0; m &= m - 1) {
          const int bit = std::countr_zero(m);
          if ((open >> bit) & 1) {
            ++depth;
          } else if (--depth == 0) {
            return at + static_cast<std::size_t>(bit) + 1;
          }
        }
        inString = (strings >> 63) != 0;
        at += 64;
        continue;
      }
      bytewiseUntil = at + 64;
    }
    const char c = s[at++];
    if (escaped) {
      escaped = false;
    } else if (inString) {
      escaped = c == '\\';
      inString = c != '"';
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at;
    }
  }
  return std::string_view::npos;
}

// Past the value at `at`, without checking it: a string is skipped whole, a
// container to its closing bracket, and anything else runs to the next
// delimiter. npos when the body ends first.
std::size_t valueEnd(std::string_view s, std::size_t at) {
  const std::size_t n = s.size();
  if (at >= n) return std::string_view::npos;
  if (s[at] == '"') return stringEnd(s, at);
  if (s[at] == '{' || s[at] == '[') return containerEnd(s, at);
  while (at < n && s[at] != ',' && s[at] != '}' && s[at] != ']' && !isSpace(s[at]))
    ++at;
  return at;
}

struct Span {
  std::uint32_t from;
  std::uint32_t to;
};

// Where the chats lie: the objects of the array under the top level's one
// "chats" member. None when the body is not plainly that: another top, a
// member named with an escape, "chats" twice or as anything but an array
// of objects. What lies between the chats is not checked here.
std::optional<std::vector<Span>> scanChats(std::string_view s) {
  constexpr std::size_t npos = std::string_view::npos;
  if (s.size() >= 0xFFFFFFFF) return std::nullopt;
  std::size_t at = skipSpace(s, 0);
  if (at >= s.size() || s[at] != '{') return std::nullopt;
  at = skipSpace(s, at + 1);
  std::optional<std::vector<Span>> chats;
  while (at < s.size() && s[at] != '}') {
    if (s[at] != '"') return std::nullopt;
    const std::size_t keyEnd = stringEnd(s, at);
    if (keyEnd == npos) return std::nullopt;
    const std::string_view key = s.substr(at + 1, keyEnd - at - 2);
    if (key.find('\\') != npos) return std::nullopt;
    at = skipSpace(s, keyEnd);
    if (at >= s.size() || s[at] != ':') return std::nullopt;
    at = skipSpace(s, at + 1);
    if (json::equalFold(key, "chats")) {
      if (chats || at >= s.size() || s[at] != '[') return std::nullopt;
      chats.emplace();
      at = skipSpace(s, at + 1);
      while (at < s.size() && s[at] != ']') {
        if (s[at] != '{') return std::nullopt;
        const std::size_t end = valueEnd(s, at);
        if (end == npos) return std::nullopt;
        chats->push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)});
        at = skipSpace(s, end);
        if (at < s.size() && s[at] == ',') at = skipSpace(s, at + 1);
      }
      if (at >= s.size()) return std::nullopt;
      ++at;
    } else {
      at = valueEnd(s, at);
      if (at == npos) return std::nullopt;
    }
    at = skipSpace(s, at);
    if (at < s.size() && s[at] == ',') at = skipSpace(s, at + 1);
  }
  return chats;
}

// True when no id is given twice.
bool idsUnique(const PackedChats& list, std::uint64_t seed) {
  const std::size_t size = std::bit_ceil(list.size() * 2 + 1);
  std::vector<std::uint32_t> slots(size, 0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string_view id = list.id(i);
    for (std::size_t at = hashBytes(id, seed) & (size - 1);; at = (at + 1) & (size - 1)) {
      if (slots[at] == 0) {
        slots[at] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      if (list.id(slots[at] - 1) == id) return false;
    }
  }
  return true;
}

}  // namespace

ChatList::ChatList(PackedChats list)
    : chats(std::make_shared<const PackedChats>(std::move(list))), version(nextVersion()) {}

ChatsReader::ChatsReader()
    : seed_((std::uint64_t{std::random_device()()} << 32) ^ std::random_device()()) {}

void ChatsReader::keep(std::shared_ptr<const PackedChats> list, std::uint64_t version,
                       std::vector<std::uint64_t> hashes, bool unique) {
  last_ = std::move(list);
  lastVersion_ = version;
  lastUnique_ = unique;
  hashes_ = std::move(hashes);
  hashes_.shrink_to_fit();
  table_.clear();
  if (hashes_.empty()) {
    table_.shrink_to_fit();
    return;
  }
  table_.assign(std::bit_ceil(hashes_.size() * 2), 0);
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = 0; i < hashes_.size(); ++i) {
    std::size_t at = hashes_[i] & mask;
    while (table_[at] != 0)
      at = (at + 1) & mask;
    table_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

std::uint32_t ChatsReader::find(std::uint64_t hash) const {
  if (table_.empty()) return ChatsChange::kChanged;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t at = hash & mask; table_[at] != 0; at = (at + 1) & mask) {
    if (hashes_[table_[at] - 1] == hash) return table_[at] - 1;
  }
  return ChatsChange::kChanged;
}

bool ChatsReader::readWhole(std::string_view body, const json::Target* also, ChatList& out) {
  ListAnswer answer;
  if (!json::decodeInto(body, json::target(answer), also)) return false;
  answer.Chats.shrink_to_fit();
  auto list = std::make_shared<const PackedChats>(std::move(answer.Chats));
  const std::uint64_t version = nextVersion();
  // Kept for the next list when the chats are where a scan finds them.
  if (const auto spans = scanChats(body); spans && spans->size() == list->size()) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(spans->size());
    for (const Span& sp : *spans)
      hashes.push_back(hashBytes(body.substr(sp.from, sp.to - sp.from), seed_));
    keep(list, version, std::move(hashes), idsUnique(*list, seed_));
  } else {
    keep(nullptr, 0, {}, false);
  }
  out.chats = std::move(list);
  out.version = version;
  out.change = {};
  return true;
}

bool ChatsReader::readAgain(std::string_view body, const json::Target* also, ChatList& out,
                            Counts& counts) {
  const std::optional<std::vector<Span>> spans = scanChats(body);
  if (!spans) return false;

  // Which chats are the last list's, and the rest cut out of the body.
  std::vector<std::uint64_t> hashes;
  hashes.reserve(spans->size());
  std::vector<std::uint32_t> from;
  from.reserve(spans->size());
  std::string skeleton;
  std::string fresh = R"({"chats":[)";
  std::size_t kept = 0;
  for (const Span& sp : *spans) {
    const std::string_view chat = body.substr(sp.from, sp.to - sp.from);
    hashes.push_back(hashBytes(chat, seed_));
    from.push_back(find(hashes.back()));
    if (from.back() == ChatsChange::kChanged) {
      if (fresh.size() > 10) fresh += ',';
      fresh += chat;
    }
    skeleton.append(body.substr(kept, sp.from - kept));
    skeleton += "{}";
    kept = sp.to;
  }
  skeleton.append(body.substr(kept));
  fresh += "]}";

  // Everything around the chats, and the new chats, by the same rules.
  SkeletonAnswer outline;
  ListAnswer decoded;
  if (!json::decodeInto(skeleton, json::target(outline), also) ||
      outline.Chats.size() != spans->size() || !json::decodeInto(fresh, json::target(decoded))) {
    return false;
  }

  // Both lists' blocks are shared: the new chats' cut to their size.
  decoded.Chats.shrink_to_fit();
  PackedChats next;
  std::vector<bool> stays(platform::tracing() ? last_->size() : 0);
  for (const std::uint32_t f : from) {
    if (f == ChatsChange::kChanged) {
      next.appendFrom(decoded.Chats, counts.decoded++);
    } else {
      next.appendFrom(*last_, f);
      if (!stays.empty()) stays[f] = true;
    }
  }
  // Gone: a chat of the last list neither kept nor given again changed
  // (counted for the trace only, which says how many rows a reload changes).
  if (platform::tracing()) {
    for (std::size_t i = 0; i < stays.size(); ++i) {
      if (stays[i]) continue;
      bool changed = false;
      for (std::size_t k = 0; k < decoded.Chats.size() && !changed; ++k)
        changed = decoded.Chats.id(k) == last_->id(i);
      counts.gone += changed ? 0 : 1;
    }
  }
  next.shrink_to_fit();
  if (next.wasteful()) next = next.compacted();
  auto list = std::make_shared<const PackedChats>(std::move(next));
  const std::uint64_t version = nextVersion();
  // Where an id is given twice, a chat is not known by its place alone.
  const bool unique = idsUnique(*list, seed_);
  out.change = {};
  if (unique && lastUnique_) out.change = {.base = lastVersion_, .from = std::move(from)};
  keep(list, version, std::move(hashes), unique);
  out.chats = std::move(list);
  out.version = version;
  return true;
}

bool ChatsReader::read(std::string_view body, const json::Target* also, ChatList& out) {
  std::lock_guard lock(mu_);
  const auto start = std::chrono::steady_clock::now();
  Counts counts;
  const bool again = last_ && readAgain(body, also, out, counts);
  if (!again && !readWhole(body, also, out)) return false;
  if (platform::tracing()) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    platform::traceMark(
        again
            ? fmt::format("chat list: {} of {} decoded, {} gone, {} bytes, {:.2f} ms",
                          counts.decoded, out.chats->size(), counts.gone, body.size(), took.count())
            : fmt::format("chat list: {0} of {0} decoded, whole, {1} bytes, {2:.2f} ms",
                          out.chats->size(), body.size(), took.count()));
  }
  return true;
}

}  // namespace nemta
