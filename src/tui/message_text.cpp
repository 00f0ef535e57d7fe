// The texts of a message.
#include "tui/message_text.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "style/symbols.hpp"
#include "style/text.hpp"
#include "text/case.hpp"
#include "text/links.hpp"
#include "text/sanitize.hpp"
#include "tui/clock.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

// A link's id from the message it is in and its place there: the same on
// every frame, letters and digits only whatever the service's ids hold.
std::string linkID(std::string_view base, int n) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : base) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int shift = 60; shift >= 0; shift -= 4)
    id += kHex[(h >> shift) & 0xF];
  return id + "-" + std::to_string(n);
}

}  // namespace

std::string fmtDur(double seconds) {
  // The service's figure may be anything a double holds: NaN and negative
  // values show as 0:00, and the largest shown is about three centuries.
  constexpr double kLongest = 1e10;
  const double clamped = seconds >= 0 ? std::min(seconds, kLongest) : 0.0;
  const long long n = static_cast<long long>(clamped + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", n / 60, n % 60);
  return buf;
}

std::string mediaLabel(const std::vector<Media>& media, const std::string& kind) {
  if (media.empty()) {
    if (kind == "call") return "[звонок]";
    if (kind == "poll") return "[опрос]";
    if (kind == "points") return "[перевод баллов]";
    if (kind == "sticker") return "[стикер]";
    return {};
  }
  std::string out;
  for (const Media& m : media) {
    if (!out.empty()) out += ' ';
    if (m.Type == "gif") {
      out += "[GIF]";
    } else if (m.Type == "image") {
      out += "[фото]";
    } else if (m.Type == "video") {
      out += "[видео]";
    } else if (m.Type == "voice") {
      out += "[голосовое " + fmtDur(m.Duration) + "]";
    } else if (m.Type == "circle") {
      out += "[кружок " + fmtDur(m.Duration) + "]";
    } else if (m.Type == "sticker") {
      out += "[стикер]";
    } else {
      out += "[" + std::string(style::symbol(style::Symbol::kAttachment)) + " " +
             (m.Name.empty() ? std::string("файл") : safe(m.Name)) + "]";
    }
  }
  return out;
}

std::string quotedLabel(const std::vector<Media>& media, const std::string& kind) {
  std::string label = mediaLabel(media, kind);
  return label.empty() ? "сообщение" : label;
}

std::string dayLabel(std::int64_t ts, std::int64_t now) {
  const std::tm t = localTime(ts);
  const std::tm today = localTime(now);
  if (sameDay(t, today)) return "Сегодня";
  // The day before today: step back from today's noon, so a change of
  // daylight saving time cannot skip or repeat a day.
  std::tm noon = today;
  noon.tm_hour = 12;
  noon.tm_min = noon.tm_sec = 0;
  noon.tm_mday -= 1;
  noon.tm_isdst = -1;
  const std::time_t y = std::mktime(&noon);
  const std::tm yesterday = localTime(y);
  if (sameDay(t, yesterday)) return "Вчера";
  static const char* const months[] = {"января",   "февраля", "марта",  "апреля",
                                       "мая",      "июня",    "июля",   "августа",
                                       "сентября", "октября", "ноября", "декабря"};
  std::string out = std::to_string(t.tm_mday) + " " + months[t.tm_mon];
  if (t.tm_year != today.tm_year) out += " " + std::to_string(t.tm_year + 1900);
  return out;
}

std::string firstWebAddress(std::string_view text) {
  const std::string clean = text::sanitize(text, text::Lines::kKeep);
  const auto found = text::findWebAddresses(clean);
  if (found.empty()) return {};
  return clean.substr(found[0].begin, found[0].end - found[0].begin);
}

std::string withLinks(std::string_view shown, std::string_view full, std::string_view idBase) {
  std::string out;
  std::size_t at = 0;
  int n = 0;
  // What `shown` has of `full`, before a clip's "…".
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(shown.begin(), shown.end(), full.begin(), full.end()).first - shown.begin());
  for (const text::Span& span : text::findWebAddresses(full)) {
    if (span.begin >= common) break;
    // A clipped text shows the start of an address: it still opens all of it.
    const std::size_t end = std::min(span.end, common);
    const std::string_view url = full.substr(span.begin, span.end - span.begin);
    out.append(shown.substr(at, span.begin - at));
    out += style::link(url, linkID(idBase, n++), shown.substr(span.begin, end - span.begin));
    at = end;
  }
  out.append(shown.substr(std::min(at, shown.size())));
  return out;
}

std::string messageBody(const Message& m) {
  if (m.Deleted) return dimStyle().italic().render("сообщение удалено");
  if (m.E2E) {
    return dimStyle().render(std::string(style::symbol(style::Symbol::kEncrypted)) +
                             " зашифрованное сообщение — откройте в приложении");
  }
  std::vector<std::string> parts;
  const std::string label = mediaLabel(m.Media, m.Kind);
  if (!label.empty()) parts.push_back(accentStyle().render(label));
  const std::string body = text::sanitize(text::trimSpace(m.Text), text::Lines::kKeep);
  if (!body.empty()) parts.push_back(withLinks(body, body, m.ID));
  if (!parts.empty()) return parts.size() == 1 ? parts[0] : parts[0] + " " + parts[1];
  return dimStyle().render("[" + safe(m.Kind) + "]");
}

}  // namespace nemta::tui
