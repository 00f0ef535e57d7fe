// Half-written messages, one per chat, and the file that keeps them across
// runs: for one signed-in user, whose id it names.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "api/records.hpp"
#include "json/json.hpp"

namespace nemta {

struct Draft {
  std::string Text;
  std::optional<Message> Reply;  // the message being answered

  bool empty() const { return Text.empty() && !Reply; }
  bool operator==(const Draft&) const = default;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Draft::Text>("text"),
        json::field<&Draft::Reply>("reply"),
    };
  }
};

// Drafts by chat id.
using Drafts = std::map<std::string, Draft>;

struct DraftsFile {
  std::string User;
  Drafts Chats;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&DraftsFile::User>("user"),
        json::field<&DraftsFile::Chats>("chats"),
    };
  }
};

// The drafts a file holds for `user`; nullopt when it is another user's or
// anything in it is damaged.
std::optional<Drafts> readDrafts(std::string_view bytes, std::string_view user);
// The same, with none for a foreign or damaged file.
Drafts decodeDrafts(std::string_view bytes, std::string_view user);
std::string encodeDrafts(std::string_view user, const Drafts& drafts);

// What a save writes when other processes share the file: `onDisk` (the
// file as it is now) with this process's changes laid over it, that is
// every chat whose draft in `mine` differs from `base` (what this process
// last read or wrote): set, changed or cleared. Chats it did not touch keep
// whatever another process saved for them.
Drafts mergeDrafts(Drafts onDisk, const Drafts& base, const Drafts& mine);

}  // namespace nemta
