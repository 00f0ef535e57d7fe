#include "api/chats_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "platform/trace.hpp"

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

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipSpace(std::string_view s, std::size_t at) {
  while (at < s.size() && isSpace(s[at]))
    ++at;
  return at;
}

// Bytes of `w` equal to `b` have their top bit set in the result; a byte
// above a match may be set too, so only the lowest is to be trusted.
std::uint64_t bytesEqual(std::uint64_t w, std::uint8_t b) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  const std::uint64_t x = w ^ (ones * b);
  return (x - ones) & ~x & (ones << 7);
}

// Past the string whose opening quote is at `at`; npos when it does not end.
// Only the quote and the backslash matter: an escape is the backslash and
// the byte after it, whatever they are.
std::size_t stringEnd(std::string_view s, std::size_t at) {
  const std::size_t n = s.size();
  std::size_t i = at + 1;
  for (;;) {
    while (i + 8 <= n) {
      const std::uint64_t w = word(s.data() + i);
      if ((bytesEqual(w, '"') | bytesEqual(w, '\\')) != 0) break;
      i += 8;
    }
    while (i < n && s[i] != '"' && s[i] != '\\')
      ++i;
    if (i >= n) return std::string_view::npos;
    if (s[i] == '"') return i + 1;
    i += 2;
    if (i > n) return std::string_view::npos;
  }
}

// Past the value at `at`, without checking it: strings are skipped whole,
// brackets counted, and anything else runs to the next delimiter. npos when
// the body ends first.
std::size_t valueEnd(std::string_view s, std::size_t at) {
  const std::size_t n = s.size();
  if (at >= n) return std::string_view::npos;
  if (s[at] == '"') return stringEnd(s, at);
  if (s[at] != '{' && s[at] != '[') {
    while (at < n && s[at] != ',' && s[at] != '}' && s[at] != ']' && !isSpace(s[at]))
      ++at;
    return at;
  }
  std::size_t depth = 0;
  while (at < n) {
    const char c = s[at];
    if (c == '"') {
      at = stringEnd(s, at);
      if (at == std::string_view::npos) return at;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
    ++at;
  }
  return std::string_view::npos;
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

std::size_t ChatsChange::changed() const {
  std::size_t n = 0;
  for (const std::uint32_t f : from)
    n += f == kChanged ? 1 : 0;
  return n;
}

ChatList::ChatList(PackedChats list)
    : chats(std::make_shared<const PackedChats>(std::move(list))), version(nextVersion()) {}

ChatsReader::ChatsReader()
    : seed_((std::uint64_t{std::random_device()()} << 32) ^ std::random_device()()) {}

void ChatsReader::keep(std::shared_ptr<const PackedChats> list, std::uint64_t version,
                       std::vector<std::uint64_t> hashes) {
  last_ = std::move(list);
  lastVersion_ = version;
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
    keep(list, version, std::move(hashes));
  } else {
    keep(nullptr, 0, {});
  }
  if (platform::tracing()) {
    platform::traceMark(fmt::format("chat list: {0} of {0} decoded", list->size()));
  }
  out.chats = std::move(list);
  out.version = version;
  out.change = {};
  return true;
}

bool ChatsReader::read(std::string_view body, const json::Target* also, ChatList& out) {
  std::lock_guard lock(mu_);
  const std::optional<std::vector<Span>> spans = last_ ? scanChats(body) : std::nullopt;
  if (!spans) return readWhole(body, also, out);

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
    return readWhole(body, also, out);
  }

  PackedChats next;
  std::size_t taken = 0;
  for (const std::uint32_t f : from) {
    if (f == ChatsChange::kChanged) {
      next.appendFrom(decoded.Chats, taken++);
    } else {
      next.appendFrom(*last_, f);
    }
  }
  next.shrink_to_fit();
  auto list = std::make_shared<const PackedChats>(std::move(next));
  const std::uint64_t version = nextVersion();
  out.change = {};
  if (idsUnique(*list, seed_)) out.change = {.base = lastVersion_, .from = std::move(from)};
  if (platform::tracing()) {
    std::vector<bool> stays(last_->size());
    for (const std::uint32_t f : out.change.from)
      if (f != ChatsChange::kChanged) stays[f] = true;
    platform::traceMark(fmt::format("chat list: {} of {} decoded, {} gone", taken, list->size(),
                                    std::ranges::count(stays, false)));
  }
  keep(list, version, std::move(hashes));
  out.chats = std::move(list);
  out.version = version;
  return true;
}

}  // namespace nemta
