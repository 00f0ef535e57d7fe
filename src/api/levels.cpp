/*
 * Keeps the per-chat notification levels as JSON text tied to one user. Reading and writing both
 * go through the LevelsFile record and levelName(), so they share one set of keys and words.
 */
#include "api/levels.hpp"

namespace nemta {
namespace {

struct LevelsFile {
  std::string User;
  std::map<std::string, std::string> Chats;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&LevelsFile::User>("user"),
        json::field<&LevelsFile::Chats>("chats"),
    };
  }
};

}  // namespace

std::string_view levelName(NotifyLevel level) {
  switch (level) {
    case NotifyLevel::kMentions:
      return "mentions";
    case NotifyLevel::kNone:
      return "none";
    case NotifyLevel::kAll:
      break;
  }
  return "all";
}

// Tries each level's word in turn, so a level added to the enum must join this list too, or its
// written word is dropped on reading.
std::optional<NotifyLevel> levelNamed(std::string_view name) {
  for (const NotifyLevel l : {NotifyLevel::kAll, NotifyLevel::kMentions, NotifyLevel::kNone}) {
    if (levelName(l) == name) return l;
  }
  return std::nullopt;
}

std::optional<Levels> readLevels(std::string_view bytes, std::string_view user) {
  LevelsFile file;
  // An empty user is refused because a file without a "user" member would otherwise match it.
  if (!json::decode(bytes, file) || user.empty() || file.User != user) return std::nullopt;
  Levels out;
  for (auto& [cid, name] : file.Chats) {
    if (const std::optional<NotifyLevel> l = levelNamed(name)) out.emplace(cid, *l);
  }
  return out;
}

Levels decodeLevels(std::string_view bytes, std::string_view user) {
  return readLevels(bytes, user).value_or(Levels());
}

std::string encodeLevels(std::string_view user, const Levels& levels) {
  LevelsFile file;
  file.User = user;
  for (const auto& [cid, level] : levels)
    file.Chats.emplace(cid, levelName(level));
  return json::encode(file);
}

}  // namespace nemta
