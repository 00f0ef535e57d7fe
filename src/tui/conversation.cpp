// The conversation pane: header, history in the viewport, reply bar and
// input line; and the texts of a message.
#include <cstdio>
#include <ctime>
#include <vector>

#include "style/layout.hpp"
#include "style/text.hpp"
#include "text/case.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"
#include "tui/clock.hpp"
#include "tui/model.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {
namespace {

std::string clock(std::int64_t ts) {
  const std::tm t = localTime(ts);
  return twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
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
      out += "[📎 " + (m.Name.empty() ? std::string("файл") : safe(m.Name)) + "]";
    }
  }
  return out;
}

std::string model::userName(const std::string& id) const {
  if (id == me.User.ID) return "Вы";
  auto it = users.find(id);
  if (it != users.end() && !it->second.Name.empty()) return safe(it->second.Name);
  return "…";
}

std::string model::dayLabel(std::int64_t ts) const {
  const std::tm t = localTime(ts);
  const std::tm today = localTime(now());
  if (sameDay(t, today)) return "Сегодня";
  // The day before today: step back from today's noon, so a change of
  // daylight saving time cannot skip or repeat a day.
  std::tm noon = today;
  noon.tm_hour = 12;
  noon.tm_min = noon.tm_sec = 0;
  noon.tm_mday -= 1;
  noon.tm_isdst = -1;
  const std::time_t y = std::mktime(&noon);
  std::tm yesterday{};
  platform::localTime(y, yesterday);
  if (sameDay(t, yesterday)) return "Вчера";
  static const char* const months[] = {"января",   "февраля", "марта",  "апреля",
                                       "мая",      "июня",    "июля",   "августа",
                                       "сентября", "октября", "ноября", "декабря"};
  std::string out = std::to_string(t.tm_mday) + " " + months[t.tm_mon];
  if (t.tm_year != today.tm_year) out += " " + std::to_string(t.tm_year + 1900);
  return out;
}

std::string model::msgBody(const Message& m) const {
  if (m.Deleted) return dimStyle().italic().render("сообщение удалено");
  if (m.E2E) return dimStyle().render("🔒 зашифрованное сообщение — откройте в приложении");
  std::vector<std::string> parts;
  const std::string label = mediaLabel(m.Media, m.Kind);
  if (!label.empty()) parts.push_back(accentStyle().render(label));
  const std::string body = text::sanitize(text::trimSpace(m.Text), text::Lines::kKeep);
  if (!body.empty()) parts.push_back(body);
  if (!parts.empty()) return parts.size() == 1 ? parts[0] : parts[0] + " " + parts[1];
  return dimStyle().render("[" + safe(m.Kind) + "]");
}

void model::renderMsgs(bool keepBottom) {
  const int W = vp.width();
  if (W < 10) return;
  if (msgs.empty()) {
    const char* hint = open.empty() ? "Выбери чат слева и нажми Enter"
                       : (!head.Title.empty() && list.loaded())
                           ? "Сообщений пока нет — напиши первым"
                           : "Загрузка…";
    vp.setContent(style::place(W, vp.height(), dimStyle().render(hint)));
    msgTop.clear();
    return;
  }

  std::string content;
  int lines = 0;
  auto write = [&](const std::string& piece) {
    content += piece;
    content += '\n';
    lines += 1 + static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
  };
  msgTop.assign(msgs.size(), 0);
  std::string prevDay;
  std::string prevSender;
  std::int64_t prevTs = 0;
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    const Message& m = msgs[i];
    const std::string day = dayLabel(m.TS);
    if (day != prevDay) {
      write("");
      const int dashes = std::max(1, (W - static_cast<int>(text::runeCount(day)) - 2) / 2);
      write(dimStyle().render(repeat("─", dashes) + " " + day + " " + repeat("─", dashes)));
      prevDay = day;
      prevSender.clear();
    }
    msgTop[i] = lines;
    const std::string prefix = focus == Focus::kMessages && static_cast<int>(i) == msgSel
                                   ? accentStyle().render("▌ ")
                                   : std::string("  ");
    if (m.SenderID != prevSender || clampTime(m.TS) - clampTime(prevTs) > 300) {
      const style::Style nameStyle = m.Mine ? boldStyle() : boldStyle().foreground(accentColor());
      std::string meta = clock(m.TS);
      if (m.Edited) meta += " · изм.";
      if (m.Forwarded) meta += " · переслано";
      write(prefix + nameStyle.render(userName(m.SenderID)) + " " + dimStyle().render(meta));
    }
    prevSender = m.SenderID;
    prevTs = m.TS;
    if (m.Reply) {
      std::string quoted = m.Reply->Fragment ? "фрагмент " + fmtDur(m.Reply->Fragment->Start) +
                                                   "–" + fmtDur(m.Reply->Fragment->End)
                                             : safe(m.Reply->Text);
      // Below 13 cells there is no room for a quote: the name alone remains.
      quoted = W - 12 > 0 ? text::clip(quoted, W - 12) : std::string();
      write(prefix + dimStyle().render("↪ " + userName(m.Reply->SenderID) + ": " + quoted));
    }
    const std::string body = style::Style().width(W - 3).render(msgBody(m));
    for (auto line : style::splitLines(body))
      write(prefix + std::string(line));
    if (!m.Reactions.empty()) {
      std::string r;
      for (const Reaction& x : m.Reactions) {
        if (!r.empty()) r += "  ";
        r += safe(x.Emoji) + " " + std::to_string(x.Count);
      }
      write(prefix + dimStyle().render(r));
    }
  }
  while (!content.empty() && content.back() == '\n')
    content.pop_back();
  vp.setContent(content);
  if (keepBottom) vp.gotoBottom();
}

std::string model::renderChat(int width, int height) const {
  std::string subtitle;
  if (!typing.empty()) {
    subtitle = accentStyle().render(safe(typing));
  } else if (!head.Peer) {
    if (head.IsGroup && head.Members > 0) {
      subtitle = dimStyle().render(std::to_string(head.Members) + " участников");
    }
  } else if (head.Peer->Online) {
    subtitle = style::Style().foreground(onlineColor()).render("в сети");
  } else {
    subtitle = dimStyle().render(safe(head.Peer->Presence));
  }
  std::string title = safe(head.Title);
  if (open.empty()) title.clear(), subtitle.clear();

  std::vector<std::string> lines;
  const int subWidth = text::displayWidth(subtitle);
  lines.push_back(
      fit(" " + boldStyle().render(fit(title, width - subWidth - 3)) + " " + subtitle, width));
  const std::string divider = style::Style().foreground(lineColor()).render(repeat("─", width));
  lines.push_back(divider);
  lines.push_back(vp.view());
  if (!open.empty()) {
    if (replyTo) {
      std::string what =
          replyTo->Text.empty() ? mediaLabel(replyTo->Media, replyTo->Kind) : safe(replyTo->Text);
      lines.push_back(accentStyle().render(fit(
                          " ↪ Ответ " + userName(replyTo->SenderID) + ": " + what, width - 14)) +
                      dimStyle().render(" Esc — отмена"));
    }
    lines.push_back(divider);
    if (focus == Focus::kField) {
      lines.push_back(" " + input.view());
    } else {
      lines.push_back(dimStyle().render(" " + fit("Tab или Enter — написать", width - 2)));
    }
  }
  return style::Style().width(width).height(height).maxHeight(height).render(
      style::joinLines(lines));
}

}  // namespace nemta::tui
