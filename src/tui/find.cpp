/*
 * Moves the selection through the open conversation to messages that hold the query. Enter and the
 * older key both go through searchOlder, which ends in found or, when the loaded history has no
 * match, leaves the finder loading and asks for an older page. Going newer looks only at what is
 * loaded. While the finder is loading, older and newer do nothing.
 */
#include "tui/find.hpp"

#include "text/case.hpp"
#include "text/utf8.hpp"
#include "tui/events.hpp"

namespace nemta::tui {
namespace {

constexpr std::string_view kSearching = "Ищу в истории…";

}  // namespace

Cmd model::Find::found(model& m, int i) {
  Finder& finder = m.conv.finder();
  finder.setLoading(false);
  // Only the search's own text is cleared; another status set meanwhile stays.
  if (m.status == kSearching) m.status.clear();
  if (i < 0) return m.setStatus("Не найдено: " + text::clip(finder.query(), 60));
  m.focusOn(Focus::kMessages);
  m.conv.selectMessage(i);
  return {};
}

Cmd model::Find::searchOlder(model& m, int from) {
  const int i = m.conv.find(from, -1);
  // With nothing older to load, or a capped history, found gets the -1 and reports the miss.
  if (i >= 0 || !m.conv.canLoadOlder() || m.conv.history().capped()) return found(m, i);
  m.conv.finder().setLoading(true);
  m.conv.finder().asked();
  m.status = std::string(kSearching);  // until the search ends
  return model::Events::loadOlderIfAtTop(m, 0);
}

void model::Find::setFinding(model& m, bool on) {
  Mode next = m.mode_;
  next.finding = on;
  m.setMode(next);
}

Cmd model::Find::start(model& m) {
  if (m.conv.chatID().empty()) return {};
  m.conv.finder().show();
  setFinding(m, true);
  return {};
}

Cmd model::Find::type(model& m, const term::KeyMsg& key) {
  Finder& finder = m.conv.finder();
  finder.field().update(key);
  // What is typed is marked in the shown messages at once.
  finder.setQuery(text::trimSpace(finder.field().value()));
  return {};
}

Cmd model::Find::run(model& m) {
  Finder& finder = m.conv.finder();
  const std::string query(text::trimSpace(finder.field().value()));
  if (query.empty()) return cancel(m);
  finder.setQuery(query);
  Mode next = m.mode_;
  next.finding = false;
  next.focus = m.conv.messages().empty() ? next.focus : Focus::kMessages;
  const bool fromSelection = m.mode_.focus == Focus::kMessages && m.conv.selection() >= 0;
  // With message 5 selected the search starts at 4, so the selected one is not found again; with
  // no selection, 20 messages start it at 19. The old focus decides this, so it is read before
  // setMode.
  const int from =
      fromSelection ? m.conv.selection() - 1 : static_cast<int>(m.conv.messages().size()) - 1;
  m.setMode(next);
  return searchOlder(m, from);
}

Cmd model::Find::cancel(model& m) {
  m.conv.finder().hide();
  if (m.status == kSearching) m.status.clear();
  setFinding(m, false);
  return {};
}

Cmd model::Find::older(model& m) {
  if (m.conv.finder().query().empty() || m.conv.finder().loading()) return {};
  return searchOlder(m, m.conv.selection() - 1);
}

Cmd model::Find::newer(model& m) {
  if (m.conv.finder().query().empty() || m.conv.finder().loading()) return {};
  return found(m, m.conv.find(m.conv.selection() + 1, 1));
}

Cmd model::Find::escape(model& m) {
  if (m.conv.finder().shown()) return cancel(m);
  m.focusOn(Focus::kField);
  return {};
}

}  // namespace nemta::tui
