// The open chat's loaded messages as data: the latest page merged in by id,
// older pages put in front, the cap, the senders the pages name, and where
// the unread messages begin. Each page says what it changed, so that the
// pane lays out only that; nothing here knows lines or widths.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"

namespace nemta::tui {

// What a page did to the loaded messages.
struct HistoryChange {
  // The visit's first page, or one that moved or dropped messages: nothing
  // laid out before can be kept.
  bool reset = false;
  std::vector<std::size_t> edited{};  // changed where they stand (an edit, a reaction)
  std::size_t appended = 0;           // new at the end
  std::size_t prepended = 0;          // new at the front
  std::size_t dropped = 0;            // the oldest, gone past the cap

  bool operator==(const HistoryChange&) const = default;
};

class History {
 public:
  // The most messages a visit keeps; paging stops there.
  static constexpr std::size_t kMaxMessages = 10000;

  // A new visit: nothing loaded; the latest `unread` are unread.
  void start(std::int64_t unread);
  // The same chat opened again: the unread line marks what is unread now,
  // placed by the next page.
  void reopen(std::int64_t unread);

  const std::deque<Message>& messages() const { return msgs_; }
  const std::map<std::string, User>& users() const { return users_; }
  void rememberUser(const User& user) { users_[user.ID] = user; }

  // The latest page: new messages at the end, changed ones in place, older
  // pages kept. A page that shares nothing with a history it does not
  // reach back to, or an empty last page, starts the history afresh.
  HistoryChange takeLatest(MessagesResp& page);
  // The visit's first page has come.
  bool started() const { return pageArrived_; }

  // Older history, a page at a time, one request at a time.
  bool canLoadOlder() const;
  // Marks a page as on its way; gives the `before` to ask with.
  std::string startLoadingOlder();
  void olderFailed() { loadingOlder_ = false; }
  // What the page brings from before the loaded messages goes in front; a
  // page that brings nothing older ends paging for this visit.
  HistoryChange takeOlder(MessagesResp& page);

  bool loadingOlder() const { return loadingOlder_; }
  bool capped() const { return capped_; }
  // The service said there is nothing older.
  bool atStart() const { return atStart_; }

  // The message above which "Новые сообщения" goes; "" for none.
  const std::string& firstUnread() const { return firstUnreadID_; }
  std::optional<std::size_t> indexOf(std::string_view id) const;

 private:
  // Where message `m` (its id) is loaded, searched from one end.
  std::optional<std::size_t> find(const Message& m, bool fromEnd) const;

  // A deque: older pages go in front without moving or reallocating the
  // rest.
  std::deque<Message> msgs_;
  std::map<std::string, User> users_;
  bool hasOlder_ = false;  // the service has messages older than the loaded
  bool atStart_ = false;
  bool loadingOlder_ = false;
  bool capped_ = false;
  std::int64_t unreadAtOpen_ = 0;  // placed by the visit's first page
  bool pageArrived_ = false;
  std::string firstUnreadID_;
};

}  // namespace nemta::tui
