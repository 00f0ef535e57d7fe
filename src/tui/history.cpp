// Merging pages into the loaded messages.
#include "tui/history.hpp"

#include <algorithm>
#include <iterator>

namespace nemta::tui {
namespace {

template <class Messages>
void sortByTime(Messages& msgs) {
  std::stable_sort(msgs.begin(), msgs.end(),
                   [](const Message& a, const Message& b) { return a.TS < b.TS; });
}

}  // namespace

void History::start(std::int64_t unread) {
  msgs_.clear();
  hasOlder_ = atStart_ = loadingOlder_ = capped_ = pageArrived_ = false;
  firstUnreadID_.clear();
  unreadAtOpen_ = unread;
}

void History::reopen(std::int64_t unread) {
  firstUnreadID_.clear();
  unreadAtOpen_ = unread;
  pageArrived_ = false;
}

std::optional<std::size_t> History::find(const Message& m, bool fromEnd) const {
  // Pages meet the loaded history at one of its ends: search from there,
  // and only as far as the time order lets the message lie.
  const std::size_t n = msgs_.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = fromEnd ? n - 1 - k : k;
    if (fromEnd ? msgs_[i].TS < m.TS : msgs_[i].TS > m.TS) break;
    if (msgs_[i].ID == m.ID) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> History::indexOf(std::string_view id) const {
  const auto at =
      std::find_if(msgs_.begin(), msgs_.end(), [&](const Message& m) { return m.ID == id; });
  if (at == msgs_.end()) return std::nullopt;
  return static_cast<std::size_t>(at - msgs_.begin());
}

HistoryChange History::takeLatest(MessagesResp& page) {
  HistoryChange change;
  for (auto& [id, user] : page.Users)
    users_[id] = user;
  sortByTime(page.Messages);
  std::vector<Message> added;
  added.reserve(page.Messages.size());
  for (Message& m : page.Messages) {
    if (const auto at = find(m, true)) {
      if (msgs_[*at] != m) {
        // Its time and sender place it and group its neighbours.
        const bool inPlace = msgs_[*at].TS == m.TS && msgs_[*at].SenderID == m.SenderID;
        msgs_[*at] = std::move(m);
        if (inPlace) {
          change.edited.push_back(*at);
        } else {
          change.reset = true;
        }
      }
    } else {
      added.push_back(std::move(m));
    }
  }
  // A page that shares nothing with a history it does not reach back to
  // would leave a gap; an empty last page means the chat has no messages.
  const bool gap =
      !msgs_.empty() && !added.empty() && added.size() == page.Messages.size() && page.HasMore;
  const bool emptied = page.Messages.empty() && !page.HasMore;
  if (msgs_.empty() || gap || emptied) {
    msgs_.assign(std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    hasOlder_ = page.HasMore;
    atStart_ = !page.HasMore;
    capped_ = false;
    change.reset = true;
    added.clear();
  }
  if (!added.empty()) {
    // New messages come after the loaded ones, unless their times say otherwise.
    change.reset = change.reset || added.front().TS < msgs_.back().TS;
    change.appended = added.size();
    msgs_.insert(msgs_.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    if (change.reset) sortByTime(msgs_);
  }
  if (msgs_.size() > kMaxMessages) {
    change.dropped = msgs_.size() - kMaxMessages;
    msgs_.erase(msgs_.begin(), msgs_.begin() + static_cast<std::ptrdiff_t>(change.dropped));
    capped_ = true;
    change.reset = true;
  }
  if (!pageArrived_) {
    change.reset = true;
    if (unreadAtOpen_ > 0 && !msgs_.empty()) {
      const auto n = static_cast<std::size_t>(unreadAtOpen_);
      firstUnreadID_ = msgs_[n < msgs_.size() ? msgs_.size() - n : 0].ID;
    }
  }
  pageArrived_ = true;
  return change;
}

bool History::canLoadOlder() const {
  return hasOlder_ && !loadingOlder_ && !capped_ && !msgs_.empty();
}

std::string History::startLoadingOlder() {
  loadingOlder_ = true;
  return msgs_.front().ID;
}

HistoryChange History::takeOlder(MessagesResp& page) {
  loadingOlder_ = false;
  for (auto& [id, user] : page.Users)
    users_[id] = user;
  std::vector<Message> older;
  for (Message& m : page.Messages) {
    if (!find(m, false)) older.push_back(std::move(m));
  }
  // Only what lies before the loaded history counts as older: an answer
  // that does not move back ends paging for this visit.
  if (!msgs_.empty()) {
    std::erase_if(older, [&](const Message& m) { return m.TS > msgs_.front().TS; });
  }
  if (older.empty() || msgs_.empty()) {
    hasOlder_ = false;
    return {};
  }
  sortByTime(older);
  const std::size_t room = kMaxMessages - std::min(kMaxMessages, msgs_.size());
  if (older.size() > room || (older.size() == room && page.HasMore)) {
    older.erase(older.begin(), older.end() - static_cast<std::ptrdiff_t>(room));
    capped_ = true;
  }
  hasOlder_ = page.HasMore;
  atStart_ = !page.HasMore;
  HistoryChange change;
  change.prepended = older.size();
  msgs_.insert(msgs_.begin(), std::make_move_iterator(older.begin()),
               std::make_move_iterator(older.end()));
  return change;
}

}  // namespace nemta::tui
