// The chat list's keys: what each act of its tables does to the pane.
#include <algorithm>

#include "tui/chatlist.hpp"

namespace nemta::tui {
namespace {

// The chats PgUp and PgDn move the selection by.
constexpr int kListPage = 8;

// What the list's keys do to the results found, while they are shown.
Outcomes actOnFound(FoundList& found, Act a) {
  switch (a) {
    case Act::kNextChat:
      found.moveBy(1);
      break;
    case Act::kPreviousChat:
      found.moveBy(-1);
      break;
    case Act::kFirstChat:
      found.select(0);
      break;
    case Act::kLastChat:
      found.select(static_cast<int>(found.results().size()) - 1);
      break;
    case Act::kChatPageUp:
      found.moveBy(-kListPage);
      break;
    case Act::kChatPageDown:
      found.moveBy(kListPage);
      break;
    case Act::kOpenChat:
    case Act::kOpenFromSearch:
      if (const FoundMessage* f = found.selected()) {
        found.setTyping(false);
        return {OpenAt{f->cid, f->message.ID}};
      }
      break;
    case Act::kStartFindAll:
      // Back to the words, to change them.
      found.setTyping(true);
      return {Drop{}};
    case Act::kCancelSearch:
    case Act::kClearKeptSearch:
      found.close();
      break;
    default:
      return {Pass{a}};
  }
  return {};
}

}  // namespace

Outcomes ChatListPane::act(Act a) {
  // The search line's place is the find line's: `/` leaves what was found.
  if (found_.shown() && a == Act::kStartSearch) found_.close();
  if (found_.shown()) return actOnFound(found_, a);
  switch (a) {
    case Act::kNextChat:
      moveBy(1);
      break;
    case Act::kPreviousChat:
      moveBy(-1);
      break;
    case Act::kFirstChat:
      select(0);
      break;
    case Act::kLastChat:
      select(static_cast<int>(shown().size()) - 1);
      break;
    case Act::kChatPageUp:
      moveBy(-kListPage);
      break;
    case Act::kChatPageDown:
      moveBy(kListPage);
      break;
    case Act::kOpenFromSearch:
      setSearching(false);
      [[fallthrough]];
    case Act::kOpenChat:
      if (const std::optional<Chat> c = selected()) return {Open{c->ID}};
      break;
    case Act::kStartSearch:
      setSearching(true);
      // The search's keys show at once, not after an older status's time.
      return {Drop{}};
    case Act::kCancelSearch:
      setSearching(false);
      clearSearch();
      break;
    case Act::kClearKeptSearch:
      clearSearch();
      break;
    default:
      return {Pass{a}};
  }
  return {};
}

const Binding* ChatListPane::binding(const term::Key& k, const KeyFacts& facts) const {
  if (!typing()) return find(kKeys, k, facts, true);
  const Binding* b = find(kSearchKeys, k, facts);
  return b != nullptr ? b : find(kSearchArrows, k, facts);
}

Outcomes ChatListPane::type(const term::KeyMsg& key) {
  if (found_.typing()) {
    if (std::optional<FindStored> query = found_.type(key)) return {Ask{std::move(*query)}};
    return {};
  }
  if (!searching()) return {};
  filter_.update(key);
  sel_ = 0;
  applyFilter();
  return {};
}

std::string ChatListPane::hints(int width) const {
  if (found_.shown()) {
    // How many were found goes first, and stays when the keys do not fit.
    const std::string count = found_.count();
    const std::string lead = count.empty() ? std::string() : " " + count + " ·";
    if (found_.typing()) return hintLine(kSearchKeys, width, lead);
    return hintLine(kKeys, width, lead + hintLine(kKeptSearch));
  }
  if (searching()) return hintLine(kSearchKeys, width);
  return hintLine(kKeys, width, searchShown() ? hintLine(kKeptSearch) : std::string());
}

std::optional<std::string> ChatListPane::selectNextUnread(std::string_view open) {
  const int n = static_cast<int>(shown_.size());
  int found[3] = {-1, -1, -1};
  for (int k = 1; k <= n; ++k) {
    const int row = (std::max(sel_, -1) + k) % n;
    const auto i = static_cast<std::size_t>(shown_[static_cast<std::size_t>(row)]);
    if (unread(i) <= 0) continue;
    const int rank = chats_->id(i) == open ? 2 : chats_->muted(i) ? 1 : 0;
    if (found[rank] < 0) found[rank] = row;
  }
  for (const int row : found) {
    if (row < 0) continue;
    select(row);
    const std::optional<Chat> c = selected();
    return c ? std::optional<std::string>(c->ID) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace nemta::tui
