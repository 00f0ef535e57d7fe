// Finding in the conversation: the find line in place of the field, and
// its going on into older pages while nothing loaded holds the query; and
// a chat opened at a message, paged back until it is in.
#include "text/case.hpp"
#include "text/utf8.hpp"
#include "tui/conversation.hpp"

namespace nemta::tui {
namespace {

constexpr std::string_view kSearching = "Ищу в истории…";
constexpr std::string_view kSeeking = "Листаю историю до сообщения…";

}  // namespace

Outcomes ConversationPane::startFind() {
  // `/` in the messages, Ctrl+F in the field: with the last query.
  if (chatID_.empty()) return {};
  finder_.show();
  beforeFind_ = keys_ == Keys::kMessages ? Keys::kMessages : Keys::kField;
  takeKeys(Keys::kFinding);
  return {};
}

Outcomes ConversationPane::typeInFind(const term::KeyMsg& key) {
  finder_.field().update(key);
  // What is typed is marked in the shown messages at once.
  finder_.setQuery(text::trimSpace(finder_.field().value()));
  return {};
}

Outcomes ConversationPane::runFind() {
  // The newest message older than the selected one (or than the end) that
  // holds the query.
  const std::string query(text::trimSpace(finder_.field().value()));
  if (query.empty()) return cancelFind();
  finder_.setQuery(query);
  const bool fromSelection = beforeFind_ == Keys::kMessages && sel_ >= 0;
  const int from = fromSelection ? sel_ - 1 : static_cast<int>(messages().size()) - 1;
  takeKeys(messages().empty() ? beforeFind_ : Keys::kMessages);
  return searchOlder(from);
}

Outcomes ConversationPane::cancelFind() {
  // The find line goes, and a search that is loading stops.
  finder_.hide();
  takeKeys(keys_ == Keys::kFinding ? beforeFind_ : keys_);
  return {Drop{std::string(kSearching)}};
}

Outcomes ConversationPane::findOlder() {
  if (finder_.query().empty() || finder_.loading()) return {};
  return searchOlder(sel_ - 1);
}

Outcomes ConversationPane::findNewer() {
  if (finder_.query().empty() || finder_.loading()) return {};
  return found(find(sel_ + 1, 1));
}

Outcomes ConversationPane::found(int i) {
  finder_.setLoading(false);
  Outcomes out{Drop{std::string(kSearching)}};
  if (i < 0) {
    out.push_back(Say{"Не найдено: " + text::clip(finder_.query(), 60)});
    return out;
  }
  takeKeys(Keys::kMessages);
  selectMessage(i);
  return out;
}

Outcomes ConversationPane::searchOlder(int from) {
  // Older than message `from`, then in the pages before the loaded history.
  const int i = find(from, -1);
  if (i >= 0 || !canLoadOlder() || history_.capped()) return found(i);
  finder_.setLoading(true);
  finder_.asked();
  Outcomes out{Hold{std::string(kSearching)}};  // until the search ends
  for (Outcome& o : loadOlder(0))
    out.push_back(std::move(o));
  return out;
}

Outcomes ConversationPane::seekGoesOn() {
  if (seeking_.empty() || !history_.started() || loadingOlder()) return {};
  if (const std::optional<std::size_t> i = history_.indexOf(seeking_)) {
    seeking_.clear();
    selectMessage(static_cast<int>(*i));
    return {Drop{std::string(kSeeking)}};
  }
  if (canLoadOlder() && !history_.capped()) {
    Outcomes out{Hold{std::string(kSeeking)}};
    for (Outcome& o : loadOlder(0))
      out.push_back(std::move(o));
    return out;
  }
  // Deleted since, or older than the history may hold.
  seeking_.clear();
  return {Drop{std::string(kSeeking)}, Say{"Сообщения нет в истории чата"}};
}

Outcomes ConversationPane::seekFailed() {
  return {Drop{std::string(kSeeking)}};
}

}  // namespace nemta::tui
