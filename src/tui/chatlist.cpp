// The chat list pane.
#include "tui/chatlist.hpp"

#include <algorithm>
#include <unordered_map>

#include "style/color.hpp"
#include "style/symbols.hpp"
#include "style/text.hpp"
#include "style/theme.hpp"
#include "text/case.hpp"
#include "text/width.hpp"
#include "tui/alerts.hpp"
#include "tui/clock.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

// Today's times read as "14:05", those less than six full days old as a weekday, older ones as day
// and month. Six days and not seven keep a weekday from meaning both today and a week ago: on a
// Wednesday "ср" does not appear for last Wednesday. A time of 0 means none and gives an empty
// string.
std::string relTime(std::int64_t ts, std::int64_t now) {
  if (ts == 0) return {};
  const std::tm t = localTime(ts);
  const std::tm n = localTime(now);
  if (sameDay(t, n)) {
    return twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
  }
  if (clampTime(now) - clampTime(ts) >= 6 * 24 * 3600)
    return twoDigits(t.tm_mday) + "." + twoDigits(t.tm_mon + 1);
  // tm_wday counts from Sunday as 0, so the names start there.
  static const char* const weekdays[] = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};
  return weekdays[t.tm_wday];
}

namespace {

// One shared empty list stands in for a missing one, so chats_ can be read without a null check
// before the first load and after a list that came without chats.
const std::shared_ptr<const PackedChats>& noChats() {
  static const auto none = std::make_shared<const PackedChats>();
  return none;
}

// Up to this many changed chats are looked up in the old list one by one;
// more, and the old list is sorted by id once.
constexpr std::size_t kLookedUpAlone = 8;

}  // namespace

ChatListPane::ChatListPane() : chats_(noChats()) {
  filter_.prompt = "/ ";
  filter_.placeholder = "поиск чата";
  filter_.placeholderStyle = dimStyle();
}

// Gives the unread count each chat of `next` had until now, in the order of `which`, or of the
// whole list when that is null. A chat is looked for in the current list, then among the departed;
// one found in neither counts as 0. Rows of the current list that were found are set in `stays`.
// It reads chats_ and readHere_, so it must run before replace changes them.
std::vector<std::int64_t> ChatListPane::seenBefore(const PackedChats& next,
                                                   const std::vector<std::size_t>* which,
                                                   std::vector<bool>& stays) {
  const PackedChats& old = *chats_;
  const std::size_t count = which != nullptr ? which->size() : next.size();
  const bool alone = which != nullptr && count <= kLookedUpAlone;
  // The old list by id; of an id given twice the later row counts.
  std::vector<std::uint32_t> byId;
  if (!alone) {
    byId.resize(old.size());
    for (std::size_t i = 0; i < byId.size(); ++i)
      byId[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(byId.begin(), byId.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return old.id(a) < old.id(b); });
  }
  const auto rowOf = [&](std::string_view id) -> std::optional<std::size_t> {
    if (alone) {
      // Searched from the end so that of an id given twice the later row wins, as it does in the
      // sorted lookup.
      for (std::size_t row = old.size(); row-- > 0;) {
        if (old.id(row) == id) return row;
      }
      return std::nullopt;
    }
    // upper_bound lands past all rows with this id, and the stable sort left those in list order,
    // so the one just before is the latest: for rows 2 and 5 with the same id it is 5.
    const auto after =
        std::upper_bound(byId.begin(), byId.end(), id,
                         [&](std::string_view k, std::uint32_t row) { return k < old.id(row); });
    if (after != byId.begin() && old.id(*(after - 1)) == id) return *(after - 1);
    return std::nullopt;
  };
  std::vector<std::int64_t> counts(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view id = next.id(which != nullptr ? (*which)[k] : k);
    if (const std::optional<std::size_t> row = rowOf(id)) {
      counts[k] = unread(*row);
      stays[*row] = true;
    } else if (const auto d = departedAt(id); d != departed_.end() && d->first == id) {
      counts[k] = d->second;
      // The chat is listed again, so from now on its count comes from the list and the kept one
      // would only grow stale.
      departed_.erase(d);
    }
  }
  return counts;
}

// Takes a new list and returns, in ascending order, its rows whose unread count rose. All that is
// measured against the old list comes first: counts, departed chats, drawn rows and what the
// search showed. Only then are chats_ and readHere_ replaced, after which the filter and the
// selection are rebuilt on the new rows. Moving the swap up would make old row numbers point into
// the new list.
std::vector<std::size_t> ChatListPane::replace(ChatList list) {
  const std::optional<Chat> before = selected();
  const std::string keep = before ? before->ID : std::string();
  if (!list.chats) list.chats = noChats();
  const PackedChats& next = *list.chats;
  const ChatsChange& change = list.change;
  // The change can be used only if it was worked out against the very version held here and has an
  // entry for each new row. Otherwise its old row numbers would mean other chats, and the whole
  // list is compared by id.
  const bool compared =
      change.compared() && change.base == version_ && change.from.size() == next.size();

  std::vector<bool> stays(chats_->size());
  std::vector<std::size_t> rose;
  if (compared) {
    // The same bytes are the same chat with the same count, which has
    // risen only where the chat was read here since.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < next.size(); ++i) {
      const std::uint32_t from = change.from[i];
      if (from == ChatsChange::kChanged) {
        changed.push_back(i);
        continue;
      }
      stays[from] = true;
      // With 3 unread and the chat read here, the old count is 0; the same bytes still saying 3
      // are then a rise from 0 to 3.
      if (readHere(from) && next.unread(i) > 0) rose.push_back(i);
    }
    const std::vector<std::int64_t> counts = seenBefore(next, &changed, stays);
    for (std::size_t k = 0; k < changed.size(); ++k) {
      if (next.unread(changed[k]) > counts[k]) rose.push_back(changed[k]);
    }
    // Unchanged rows were added first and changed ones after them, so the two runs are put into
    // list order here.
    std::ranges::sort(rose);
    // Needs the old chats_ and readHere_, both replaced further down.
    keepRowsDrawn(change);
  } else {
    const std::vector<std::int64_t> counts = seenBefore(next, nullptr, stays);
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (next.unread(i) > counts[i]) rose.push_back(i);
    }
    rowsDrawn_.clear();
  }
  // Chats that dropped out leave their count behind under their id. One that left with 2 unread
  // and comes back with 2 has not risen; with 3 it has.
  for (std::size_t row = 0; row < stays.size(); ++row) {
    if (stays[row]) continue;
    const std::string_view id = chats_->id(row);
    const auto d = departedAt(id);
    if (d != departed_.end() && d->first == id) {
      d->second = unread(row);
    } else {
      // `d` is where the id belongs in order, so inserting there keeps departed_ sorted for the
      // binary search.
      departed_.emplace(d, std::string(id), unread(row));
    }
  }

  // What the search showed, for the chats that stay as they were.
  std::vector<bool> shownBefore;
  // shown_ holds rows of the old list, so it is turned into flags by old row while those rows
  // still mean something. Without a search text all chats are shown and the flags are not needed.
  if (compared && filter_.length() > 0) {
    shownBefore.resize(chats_->size());
    for (const int i : shown_)
      shownBefore[static_cast<std::size_t>(i)] = true;
  }
  chats_ = std::move(list.chats);
  version_ = list.version;
  // These are row numbers of the list just replaced, and the new list's own counts now stand.
  readHere_.clear();
  loaded_ = true;
  // A mention is unread no longer once its chat's count is 0.
  if (!mentioned_.empty()) {
    for (std::size_t i = 0; i < chats_->size(); ++i) {
      if (chats_->unread(i) > 0) continue;
      if (const auto m = mentioned_.find(chats_->id(i)); m != mentioned_.end()) {
        mentioned_.erase(m);
      }
    }
  }
  if (shownBefore.empty()) {
    applyFilter();
  } else {
    applyFilter(&change.from, &shownBefore);
  }
  // applyFilter keeps the selection by row number only; the chat that was selected may have moved
  // to another row, so it is found again by id.
  selectID(keep);
  return rose;
}

// Carries the drawn rows over to the new list's numbering, so that chats that only moved need not
// be drawn again. Must run while chats_ and readHere_ are still the old ones.
void ChatListPane::keepRowsDrawn(const ChatsChange& change) {
  if (rowsDrawn_.empty()) return;
  // The change maps new rows to old; this is the reverse. From {2, changed, 0} come to[2] = 0 and
  // to[0] = 2, while old row 1 stays marked as changed and its drawing is dropped.
  std::vector<std::uint32_t> to(chats_->size(), ChatsChange::kChanged);
  for (std::size_t i = 0; i < change.from.size(); ++i) {
    if (change.from[i] != ChatsChange::kChanged) to[change.from[i]] = static_cast<std::uint32_t>(i);
  }
  std::erase_if(rowsDrawn_, [&](RowDrawn& r) {
    // A row read here was drawn with a count of 0, and the new list's own count may differ, so it
    // goes even when its bytes are the same.
    if (r.index >= to.size() || to[r.index] == ChatsChange::kChanged || readHere(r.index)) {
      return true;
    }
    r.index = to[r.index];
    return false;
  });
}

// Relies on readHere_ being sorted, which markRead keeps by inserting in place.
bool ChatListPane::readHere(std::size_t i) const {
  return std::ranges::binary_search(readHere_, static_cast<std::uint32_t>(i));
}

// The list itself is shared and constant, so reading a chat here is laid over it: its count is 0
// until the next list arrives. Code that wants the count as the user sees it must ask here, not
// chats_.
std::int64_t ChatListPane::unread(std::size_t i) const {
  return readHere(i) ? 0 : chats_->unread(i);
}

Chat ChatListPane::chat(std::size_t i) const {
  Chat c = chats_->at(i);
  c.Unread = unread(i);
  return c;
}

// An empty id, or one the search hides, leaves the selected row number as it is.
void ChatListPane::selectID(std::string_view id) {
  for (std::size_t i = 0; i < shown_.size() && !id.empty(); ++i) {
    if (chats_->id(static_cast<std::size_t>(shown_[i])) == id) {
      sel_ = static_cast<int>(i);
      break;
    }
  }
  keepSelectionInView();
}

// Gives the first entry not less than `id`, which may be another chat's or the end. Callers
// compare the id before using it, and insert there when it is missing.
std::vector<std::pair<std::string, std::int64_t>>::iterator ChatListPane::departedAt(
    std::string_view id) {
  return std::lower_bound(departed_.begin(), departed_.end(), id,
                          [](const auto& entry, std::string_view k) { return entry.first < k; });
}

std::optional<std::size_t> ChatListPane::indexOf(std::string_view id) const {
  for (std::size_t i = 0; i < chats_->size(); ++i) {
    if (chats_->id(i) == id) return i;
  }
  return std::nullopt;
}

std::optional<Chat> ChatListPane::byID(std::string_view id) const {
  if (const auto i = indexOf(id)) return chat(*i);
  return std::nullopt;
}

void ChatListPane::setLevels(Levels levels) {
  levels_ = std::move(levels);
  rowsDrawn_.clear();
  ++changes_;
}

NotifyLevel ChatListPane::level(std::size_t i) const {
  const auto set = levels_.find(chats_->id(i));
  return levelOf(set != levels_.end() ? std::optional(set->second) : std::nullopt,
                 chats_->muted(i));
}

// Steps the chat from all to mentions to none and back to all, and returns its id with the new
// level, or nothing when no chat is selected. The step starts from the level in force: a chat
// muted by the service with nothing set here stands at none, so the first step gives all.
std::optional<std::pair<std::string, NotifyLevel>> ChatListPane::cycleLevel() {
  // The chat of the result selected while found results are shown; else
  // the list's.
  std::optional<std::size_t> at;
  if (found_.shown()) {
    if (const FoundMessage* f = found_.selected()) at = indexOf(f->cid);
  } else if (sel_ >= 0 && sel_ < static_cast<int>(shown_.size())) {
    at = static_cast<std::size_t>(shown_[static_cast<std::size_t>(sel_)]);
  }
  if (!at) return std::nullopt;
  const std::size_t i = *at;
  NotifyLevel next = NotifyLevel::kAll;
  switch (level(i)) {
    case NotifyLevel::kAll:
      next = NotifyLevel::kMentions;
      break;
    case NotifyLevel::kMentions:
      next = NotifyLevel::kNone;
      break;
    case NotifyLevel::kNone:
      next = NotifyLevel::kAll;
      break;
  }
  std::string id(chats_->id(i));
  levels_.insert_or_assign(id, next);
  marksChanged(id);
  return std::pair{std::move(id), next};
}

void ChatListPane::markMentioned(std::string_view id) {
  if (mentioned_.emplace(id).second) marksChanged(id);
}

// Drops only this chat's drawing; the new count of changes makes draw put the pane together again
// from the rest.
void ChatListPane::marksChanged(std::string_view id) {
  std::erase_if(rowsDrawn_, [&](const RowDrawn& r) { return chats_->id(r.index) == id; });
  ++changes_;
}

// Packs the level and the mention into one number for comparing drawn rows: a level of value 1
// gives 2 without a mention and 3 with one.
std::uint8_t ChatListPane::marks(std::size_t index) const {
  return static_cast<std::uint8_t>(static_cast<unsigned>(level(index)) * 2 +
                                   (mentioned(chats_->id(index)) ? 1 : 0));
}

// Returns whether there was anything unread, so a second call for the same chat gives false and
// its row is never entered twice. A mention mark shows only beside a badge, so when the count is
// already 0 removing it needs no redraw.
bool ChatListPane::markRead(std::string_view id) {
  if (const auto m = mentioned_.find(id); m != mentioned_.end()) mentioned_.erase(m);
  const auto i = indexOf(id);
  if (!i || unread(*i) <= 0) return false;
  const auto at = static_cast<std::uint32_t>(*i);
  readHere_.insert(std::ranges::lower_bound(readHere_, at), at);
  // The unread count is not among the things drawRows compares, so the old drawing has to go or
  // its badge would stay.
  std::erase_if(rowsDrawn_, [&](const RowDrawn& r) { return r.index == at; });
  ++changes_;
  return true;
}

std::optional<Chat> ChatListPane::selected() const {
  if (sel_ < 0 || sel_ >= static_cast<int>(shown_.size())) return std::nullopt;
  return chat(static_cast<std::size_t>(shown_[static_cast<std::size_t>(sel_)]));
}

// In an empty list this gives row 0, which selected() then reports as no chat, since it is past
// the end.
void ChatListPane::select(int row) {
  sel_ = std::clamp(row, 0, std::max(static_cast<int>(shown_.size()) - 1, 0));
  keepSelectionInView();
}

void ChatListPane::moveBy(int rows) {
  select(sel_ + rows);
}

void ChatListPane::setSearching(bool on) {
  if (on == searching()) return;
  on ? filter_.focus() : filter_.blur();
  keepSelectionInView();
}

void ChatListPane::clearSearch() {
  // The chat picked in the results stays picked in the whole list.
  const std::optional<Chat> picked = selected();
  filter_.setValue("");
  applyFilter();
  if (picked) selectID(picked->ID);
}

// Rebuilds shown_ as the rows whose title or peer's handle contains the search text. `from` and
// `shownBefore` are given together or not at all: the first maps each row to its old row, the
// second tells by old row whether the search showed it. They hold only while the search text is
// the same, as it is within replace.
void ChatListPane::applyFilter(const std::vector<std::uint32_t>* from,
                               const std::vector<bool>* shownBefore) {
  const std::string value = filter_.value();
  std::string_view typed = text::trimSpace(value);
  // "@oleg", as handles are written, finds what "oleg" finds.
  if (typed.starts_with('@')) typed.remove_prefix(1);
  // A lone "@" leaves nothing to search for here, and an empty text finds all chats.
  const std::string q = text::toLower(typed);
  shown_.clear();
  std::string lowered;  // one buffer for the whole list, which may be long
  const auto has = [&](std::string_view field) {
    text::toLowerInto(field, lowered);
    return lowered.find(q) != std::string::npos;
  };
  for (std::size_t i = 0; i < chats_->size(); ++i) {
    // A chat with the bytes it had is found as it was.
    const bool found =
        q.empty() ||
        (from != nullptr && (*from)[i] != ChatsChange::kChanged
             ? (*shownBefore)[(*from)[i]]
             : has(chats_->title(i)) || (chats_->hasPeer(i) && has(chats_->peerUsername(i))));
    if (found) shown_.push_back(static_cast<int>(i));
  }
  sel_ = std::clamp(sel_, 0, std::max(static_cast<int>(shown_.size()) - 1, 0));
  keepSelectionInView();
}

void ChatListPane::place(Rect pane) {
  pane_ = pane;
  filter_.setWidth(pane.width - 4);
  found_.place(regions());
  keepSelectionInView();
}

void ChatListPane::openFind() {
  filter_.blur();
  found_.open();
  found_.place(regions());
}

// Gives each result its chat's title before passing them on; a chat that is not in the list gets
// an empty one.
std::optional<FindStored> ChatListPane::takeFound(foundMsg msg) {
  // The titles as the list has them, its chats looked at once.
  std::unordered_map<std::string_view, std::string> titles;
  // The keys are views of ids inside `msg`, so the map must be done with before `msg` is moved
  // into the call at the end.
  for (const FoundMessage& f : msg.found)
    titles.emplace(f.cid, std::string());
  for (std::size_t i = 0; i < chats_->size() && !titles.empty(); ++i) {
    if (const auto t = titles.find(chats_->id(i)); t != titles.end()) {
      t->second = chats_->title(i);
    }
  }
  std::vector<std::string> byResult;
  byResult.reserve(msg.found.size());
  for (const FoundMessage& f : msg.found)
    byResult.push_back(titles[f.cid]);
  return found_.take(std::move(msg), std::move(byResult));
}

void ChatListPane::scroll(int rows) {
  found_.shown() ? found_.moveBy(rows) : moveBy(rows);
}

Outcomes ChatListPane::press(int y) {
  if (found_.shown()) {
    if (const int row = found_.rowAt(y); row >= 0) found_.select(row);
    return {};
  }
  // The chat drawn under the pointer, wherever the search line and the
  // pane's end put it; a press on the search line opens nothing.
  const int row = rowAt(y);
  if (row < 0) return {};
  select(row);
  const std::optional<Chat> c = selected();
  return c ? Outcomes{Open{c->ID}} : Outcomes{};
}

// Each change of selection, size or filter ends here, which is why the change is counted here for
// draw. With 10 chats, 4 rows and row 7 selected, top_ goes from 0 to 4; grown to 8 rows, the pane
// pulls it back to 2. With fewer chats than rows the difference is negative, so the last step
// brings it to 0.
void ChatListPane::keepSelectionInView() {
  ++changes_;
  const int rows = regions().slots();
  if (sel_ < top_) top_ = sel_;
  if (sel_ >= top_ + rows) top_ = sel_ - rows + 1;
  // After a resize the rows below the last chat are filled from above.
  top_ = std::min(top_, static_cast<int>(shown_.size()) - rows);
  if (top_ < 0) top_ = 0;
}

int ChatListPane::rowAt(int y) const {
  const int slot = regions().slotAt(y);
  const int row = top_ + slot;
  if (slot < 0 || row >= static_cast<int>(shown_.size())) return -1;
  return row;
}

// Reuses the text of the last frame while nothing it depends on has changed.
void ChatListPane::draw(Canvas& canvas, bool focused, std::int64_t now,
                        const DraftBook& drafts) const {
  if (found_.shown()) {
    found_.draw(canvas, focused, now);
    return;
  }
  // Times change with the clock alone, as when "14:05" becomes a weekday after midnight, and no
  // counter notes that; so the visible ones are written out and compared.
  std::string times;
  const int rows = regions().slots();
  for (int i = top_; i < static_cast<int>(shown_.size()) && i < top_ + rows; ++i) {
    times +=
        relTime(chats_->lastTS(static_cast<std::size_t>(shown_[static_cast<std::size_t>(i)])), now);
    times += '\n';
  }
  if (drawn_.changes != changes_ || drawn_.focused != focused ||
      drawn_.drafts != drafts.version() || drawn_.times != times) {
    drawn_ = {changes_, focused, drafts.version(), std::move(times),
              drawRows(focused, now, drafts)};
  }
  if (searchShown()) canvas.put(regions().search, filter_.view());
  canvas.put(regions().rows, drawn_.text);
}

std::string ChatListPane::drawRows(bool focused, std::int64_t now, const DraftBook& drafts) const {
  const int rows = regions().slots();
  if (!loaded_) return dimStyle().render(" Загружаю чаты…");
  std::vector<std::string> lines;
  if (shown_.empty()) lines.push_back(dimStyle().render(" Ничего не найдено"));

  std::vector<RowDrawn> drawn;
  const style::Profile profile = style::profile();
  const bool dark = style::hasDarkBackground();
  for (int i = top_; i < static_cast<int>(shown_.size()) && i < top_ + rows; ++i) {
    const auto index = static_cast<std::uint32_t>(shown_[static_cast<std::size_t>(i)]);
    const bool isSelected = i == sel_;
    const bool bar = isSelected && focused && !searching();
    const std::string time = relTime(chats_->lastTS(index), now);
    const std::string_view draft = drafts.shown(chats_->id(index), chats_->draft(index));
    const std::uint8_t shownMarks = marks(index);
    // The key leaves out the title, the preview and the unread count. Those are covered by
    // dropping or renumbering drawings in replace and markRead, so new code that changes what a
    // row shows must do the same or add to this key.
    const auto kept = std::ranges::find_if(rowsDrawn_, [&](const RowDrawn& r) {
      return r.index == index && r.selected == isSelected && r.bar == bar &&
             r.width == pane_.width && r.profile == profile && r.dark == dark && r.time == time &&
             r.draft == draft && r.marks == shownMarks;
    });
    if (kept != rowsDrawn_.end()) {
      // The entry is left hollow by the move, but shown_ names each row once, so it is not matched
      // again before rowsDrawn_ is replaced.
      drawn.push_back(std::move(*kept));
    } else {
      drawn.push_back({index, isSelected, bar, pane_.width, profile, dark, time, std::string(draft),
                       shownMarks, drawRow(index, isSelected, bar, time, draft)});
    }
    lines.push_back(drawn.back().text);
  }
  // Only the rows of this frame are kept, so the store never outgrows the pane; a row scrolled out
  // is drawn anew when it returns.
  rowsDrawn_ = std::move(drawn);
  return style::joinLines(lines);
}

std::string ChatListPane::drawRow(std::size_t index, bool isSelected, bool bar,
                                  std::string_view time, std::string_view draft) const {
  const int width = pane_.width;
  const Chat c = chat(index);
  const std::string barMark = bar ? accentStyle().render("▌ ") : std::string("  ");
  std::string mark = "  ";
  if (c.Peer && c.Peer->Online) {
    mark = style::Style().foreground(onlineColor()).render("● ");
  } else if (c.Pinned) {
    mark = dimStyle().render(fit(std::string(style::symbol(style::Symbol::kPinned)), 2));
  }
  const int timeWidth = text::displayWidth(time);
  // The level after the title: "@" for mentions only, the muted mark for
  // none (set here, or the service's mute).
  std::string levelMark;
  switch (level(index)) {
    case NotifyLevel::kMentions:
      levelMark = " @";
      break;
    case NotifyLevel::kNone:
      levelMark = " " + std::string(style::symbol(style::Symbol::kNotifyOff));
      break;
    case NotifyLevel::kAll:
      break;
  }
  // The 5 cells are the bar's 2, the mark's 2 and the blank before the time. At width 40 with
  // "14:05" the title gets 30, and 2 + 2 + 30 + 1 + 5 fills the row.
  const std::string title =
      boldStyle().render(fit(safe(c.Title) + levelMark, width - timeWidth - 5));
  const std::string first = barMark + mark + title + " " + dimStyle().render(std::string(time));

  std::string badge;
  if (c.Unread > 0) {
    const std::string count = c.Unread > 99 ? "99+" : std::to_string(c.Unread);
    // The badge's style stays the service's mute.
    badge = (c.Muted ? mutedBadgeStyle() : badgeStyle()).render(count);
    if (mentioned(c.ID)) badge = accentStyle().render("@") + badge;
  }
  std::string preview;
  // A draft takes the place of the last message, and then "Вы: " is not added even if that message
  // was the user's own.
  if (!draft.empty()) {
    preview = "Черновик: " + safe(draft);
  } else {
    preview = safe(c.Preview);
    if (c.LastMine && !preview.empty()) preview = "Вы: " + preview;
  }
  // The same 5 cells again: bar, indent and the blank before the badge. The badge is measured
  // after styling and with its "@", so the preview gives way to both.
  const std::string second =
      barMark + "  " + dimStyle().render(fit(preview, width - text::displayWidth(badge) - 5)) +
      " " + badge;

  style::Style row = style::Style().width(width).maxWidth(width);
  if (isSelected) row = style::reverseSelection() ? row.reverse() : row.background(selectionBg());
  return row.render(first + "\n" + second);
}

}  // namespace nemta::tui
