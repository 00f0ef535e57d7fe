// The local store: the last chat list and the loaded pages of each chat,
// kept for the signed-in user in one SQLite file under the cache folder,
// so that the screen is drawn before the service answers and can be read
// without a network. A copy of the service's data only: drafts stay in
// their own file. Every call is safe from any thread; the program writes
// through its writer thread and reads at start and off the loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/chats_reader.hpp"
#include "api/packed_chats.hpp"
#include "api/records.hpp"

namespace nemta::store {

class Connection;

// The bounds: the messages kept per chat and in all.
struct Bounds {
  std::size_t perChat = 2000;
  std::size_t total = 200000;
};

// The file's name in its folder.
inline constexpr std::string_view kFileName = "store.db";

class Store;

// What opening gave: the store, or none (and why, once, for the status
// line); a note also when a damaged file was moved aside.
struct Opened {
  std::unique_ptr<Store> store;
  std::string note;
};

// The folder of the store: NEMTA_CACHE=off gives "" (no store).
std::string storeDir();

// Deletes the store's files in `dir`, a damaged one moved aside included.
void removeStore(const std::string& dir);

class Store {
 public:
  // The schema's version; older files are brought up to it.
  static constexpr std::int64_t kVersion = 3;

  // Opens the store in `dir` for user `userID`, creating what is missing.
  // A store kept for another user is deleted first; a damaged file is
  // moved aside and made afresh. Waits at most a second for another
  // instance's lock.
  static Opened open(const std::string& dir, const std::string& userID, Bounds bounds = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The stored chat list, in the service's order; empty when none was
  // stored. It becomes what the next list written is compared with.
  std::optional<PackedChats> chats();
  // Writes the rows of the chats that changed since the list written (or
  // read) last, and deletes the chats that left.
  bool writeChats(const ChatList& list);
  // How many chat rows the last writeChats wrote and deleted.
  std::size_t rowsWritten() const { return rowsWritten_; }

  // The newest `limit` stored messages of a chat with its head and users;
  // none when the chat was never stored.
  std::optional<MessagesResp> latest(const std::string& cid, std::size_t limit);
  // The stored messages just before `before`, as many as are known to
  // follow each other without a gap, at most `limit`; none when the store
  // does not know what comes before it.
  std::optional<MessagesResp> older(const std::string& cid, const std::string& before,
                                    std::size_t limit);
  // A page from the service: the newest (`before` empty) or the one
  // before message `before`.
  bool writePage(const std::string& cid, const MessagesResp& page, const std::string& before);

  // Closes the file, so that it can be deleted; nothing is read or
  // written after.
  void close();

  // A message found by its words, with the name of who sent it as the
  // chat's pages gave it ("" when they did not).
  struct Found {
    std::string cid;
    Message message;
    std::string sender;
  };
  // The newest `limit` stored messages whose texts hold every word of
  // `text` (the last one also as the start of a word), case and ё folded.
  // The text is words only: no character of it is query syntax.
  std::vector<Found> find(std::string_view text, std::size_t limit);

  // Whether the store still works; after a failed write it is left alone
  // for the rest of the run and `onFailure` has been told why, once.
  bool working() const;
  void setOnFailure(std::function<void(const std::string&)> f);

  std::int64_t messageCount();

  struct Impl;  // the connection and what is known of its rows

 private:
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::size_t rowsWritten_ = 0;
};

}  // namespace nemta::store
