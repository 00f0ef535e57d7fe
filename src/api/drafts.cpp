/*
 * Reads and writes one user's drafts file as JSON, and settles saves by several processes with a
 * three-way merge per chat.
 */
#include "api/drafts.hpp"

namespace nemta {

std::optional<Drafts> readDrafts(std::string_view bytes, std::string_view user) {
  DraftsFile file;
  // A file without a user decodes with User empty, so an empty `user` is refused before it could
  // match one.
  if (!json::decode(bytes, file) || user.empty() || file.User != user) return std::nullopt;
  return std::move(file.Chats);
}

Drafts decodeDrafts(std::string_view bytes, std::string_view user) {
  return readDrafts(bytes, user).value_or(Drafts());
}

std::string encodeDrafts(std::string_view user, const Drafts& drafts) {
  DraftsFile file;
  file.User = user;
  file.Chats = drafts;
  return json::encode(file);
}

Drafts mergeDrafts(Drafts onDisk, const Drafts& base, const Drafts& mine) {
  for (const auto& [cid, draft] : mine) {
    const auto was = base.find(cid);
    if (was == base.end() || was->second != draft) onDisk.insert_or_assign(cid, draft);
  }
  // In base but not in mine means cleared here, so the chat goes even if its draft on disk has
  // changed since.
  for (const auto& [cid, draft] : base) {
    if (!mine.contains(cid)) onDisk.erase(cid);
  }
  return onDisk;
}

}  // namespace nemta
