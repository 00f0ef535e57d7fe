// The drafts file: drafts.json beside the session file, written the same
// careful way (owner-only, through a temporary file), read as empty when
// it is missing, damaged or another user's. Several nemta processes of one
// user share it: each save takes a lock beside it (drafts.lock), reads it
// again and writes back only the chats this process changed.
#pragma once

#include <string>
#include <string_view>

#include "api/drafts.hpp"

namespace nemta {

std::string draftsPath();
Drafts loadDrafts(std::string_view user);
// Writes exactly these drafts, or removes the file when there are none;
// failures are silent and leave the previous file.
void saveDrafts(std::string_view user, const Drafts& drafts);
// Removes the file and its lock (sign-out).
void removeDrafts();

// One process's side of the shared file.
class DraftsStore {
 public:
  explicit DraftsStore(std::string user) : user_(std::move(user)) {}
  // What the file holds now, remembered as the base of later changes.
  Drafts load();
  // Under the lock: the file read again, the chats whose draft differs
  // from what this process last read or wrote laid over it, written back.
  void save(const Drafts& drafts);

 private:
  std::string user_;
  Drafts base_;
};

}  // namespace nemta
