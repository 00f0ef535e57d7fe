#include "api/drafts.hpp"

namespace nemta {

Drafts decodeDrafts(std::string_view bytes, std::string_view user) {
  DraftsFile file;
  if (!json::decode(bytes, file) || user.empty() || file.User != user) return {};
  return std::move(file.Chats);
}

std::string encodeDrafts(std::string_view user, const Drafts& drafts) {
  DraftsFile file;
  file.User = user;
  file.Chats = drafts;
  return json::encode(file);
}

}  // namespace nemta
