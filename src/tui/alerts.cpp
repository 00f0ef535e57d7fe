/*
 * Decides from plain facts whether a new message or call notifies and rings the bell, and works
 * out when a quiet period ends. For mentions, the text and both names are folded alike, so a plain
 * byte search can compare them, and each hit then has the letters beside it checked. The decision
 * goes from the strongest fact to the weakest: quiet or off, a call, a chat being read, and last
 * the chat's level. Times are seconds, with 0 for no quiet period, and no state is kept between
 * calls.
 */
#include "tui/alerts.hpp"

#include <ctime>
#include <string>

#include "text/case.hpp"
#include "text/utf8.hpp"
#include "text/words.hpp"
#include "tui/clock.hpp"

namespace nemta::tui {
namespace {

// The letter before byte `at` of `s`, or none at the start.
std::optional<char32_t> letterBefore(std::string_view s, std::size_t at) {
  if (at == 0) return std::nullopt;
  return text::decodeRune(s, text::runeStartBefore(s, at)).cp;
}

std::optional<char32_t> letterAt(std::string_view s, std::size_t at) {
  if (at >= s.size()) return std::nullopt;
  return text::decodeRune(s, at).cp;
}

bool isHandleChar(char32_t c) {
  return c == '_' || text::isWordChar(c);
}

// Whether `what` stands in `text` with nothing of `part` on either side.
bool standsAlone(std::string_view text, std::string_view what, bool (*part)(char32_t)) {
  if (what.empty()) return false;
  // A hit inside a longer word does not end the search: in "@olegs @oleg" the first is followed by
  // "s", the second by nothing, so the second counts.
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    const std::optional<char32_t> before = letterBefore(text, at);
    const std::optional<char32_t> after = letterAt(text, at + what.size());
    if ((!before || !part(*before)) && (!after || !part(*after))) return true;
  }
  return false;
}

std::string folded(std::string_view s) {
  return text::yoAsYe(text::toLower(text::trimSpace(s)));
}

}  // namespace

bool namesMe(std::string_view text, std::string_view username, std::string_view name, bool group) {
  const std::string t = folded(text);
  const std::string handle = folded(username);
  if (!handle.empty() && standsAlone(t, "@" + handle, isHandleChar)) return true;
  return group && standsAlone(t, folded(name), text::isWordChar);
}

NotifyLevel levelOf(std::optional<NotifyLevel> set, bool muted) {
  if (set) return *set;
  return muted ? NotifyLevel::kNone : NotifyLevel::kAll;
}

Alert decide(const AlertFacts& f) {
  // Quiet and off silence everything, mentions and calls too.
  if (f.quiet || !f.notifyOn) return {};
  if (f.call) return {true, false};
  if (f.reading) return {};
  switch (levelOf(f.set, f.muted)) {
    case NotifyLevel::kAll:
      return {true, true};
    case NotifyLevel::kMentions:
      return f.mention ? Alert{true, true} : Alert{};
    case NotifyLevel::kNone:
      break;
  }
  return {};
}

std::int64_t nextNine(std::int64_t now) {
  std::tm t = localTime(now);
  t.tm_hour = 9;
  t.tm_min = 0;
  t.tm_sec = 0;
  // Left to mktime, since summer time may hold at nine and not at `now`, or the reverse.
  t.tm_isdst = -1;
  std::int64_t at = static_cast<std::int64_t>(std::mktime(&t));
  // At 9:00:00 sharp today's nine is no longer ahead, so tomorrow's is taken; mktime carries
  // January 32 into February 1.
  if (at <= now) {
    t = localTime(now);
    t.tm_mday += 1;
    t.tm_hour = 9;
    t.tm_min = 0;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    at = static_cast<std::int64_t>(std::mktime(&t));
  }
  return at;
}

std::int64_t nextQuiet(std::int64_t now, std::int64_t until) {
  // Pressed three times at 14:00 this gives 15:00, then 9:00 tomorrow, then 0. A period that has
  // run out counts as none.
  if (until <= now) return now + 3600;
  const std::int64_t nine = nextNine(now);
  return until != nine ? nine : 0;
}

}  // namespace nemta::tui
