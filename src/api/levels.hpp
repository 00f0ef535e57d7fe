// How much each chat may notify, as the user set it here, and the file that
// keeps it across runs: for one signed-in user, whose id it names.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace nemta {

// Everything notifies; only messages that name the user; nothing.
enum class NotifyLevel : unsigned char { kAll, kMentions, kNone };

// The levels set here, by chat id; a chat without one has the service's
// (none when it is muted there, else all).
using Levels = std::map<std::string, NotifyLevel, std::less<>>;

// The file's words for the levels.
std::string_view levelName(NotifyLevel level);
std::optional<NotifyLevel> levelNamed(std::string_view name);

// The levels a file holds for `user`; nullopt when it is another user's or
// damaged. A level of a word this version does not know is left out.
std::optional<Levels> readLevels(std::string_view bytes, std::string_view user);
Levels decodeLevels(std::string_view bytes, std::string_view user);
std::string encodeLevels(std::string_view user, const Levels& levels);

}  // namespace nemta
