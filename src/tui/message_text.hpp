// The texts of a message as the conversation shows them: media labels,
// durations, day lines, the message's body with its links. Pure functions of
// a message and the time, with no pane or layout behind them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"

namespace nemta::tui {

std::string mediaLabel(const std::vector<Media>& media, const std::string& kind);
// What a quote of a message without text shows (an encrypted one, a kind
// the pane has no label for): never nothing.
std::string quotedLabel(const std::vector<Media>& media, const std::string& kind);
std::string fmtDur(double seconds);
std::string messageBody(const Message& m);
// The first web address of a message's text; "" when there is none.
std::string firstWebAddress(std::string_view text);
// `shown` (all of `full`, or its start clipped with "…") with the web
// addresses of `full` drawn as links; `idBase` keeps their ids apart.
std::string withLinks(std::string_view shown, std::string_view full, std::string_view idBase);
// "Сегодня", "Вчера" or the date, for the day lines of the history.
std::string dayLabel(std::int64_t ts, std::int64_t now);

}  // namespace nemta::tui
