// The chats' half-written messages as the screen knows them, in one place:
// the program's own draft of a chat over the service's. The list asks it
// what a row shows, opening a chat asks it what goes into the field, and
// the drafts file is written from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/drafts.hpp"

namespace nemta::tui {

class DraftBook {
 public:
  // The drafts kept from earlier runs.
  void take(Drafts drafts);
  // Ours, by chat: what the drafts file holds.
  const Drafts& own() const { return own_; }
  const Draft* ownOf(std::string_view cid) const;

  // What a chat's row shows as its draft ("" for none): ours, where an
  // empty one hides the service's, else the service's.
  std::string_view shown(std::string_view cid, std::string_view service) const;
  // What opening the chat puts into the field and the reply bar.
  Draft forField(std::string_view cid, std::string_view service) const;

  // Sets our draft of a chat, `service` being the service's. An empty one
  // is kept only where it hides the service's. True when ours changed, so
  // that the file is to be written.
  bool set(const std::string& cid, Draft draft, std::string_view service);

  // Counts the changes, for drawings kept until something changes.
  std::uint64_t version() const { return version_; }

 private:
  Drafts own_;
  std::uint64_t version_ = 0;
};

}  // namespace nemta::tui
