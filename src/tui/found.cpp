// The find across all chats.
#include "tui/found.hpp"

#include <algorithm>

#include "style/color.hpp"
#include "style/text.hpp"
#include "style/theme.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"
#include "text/words.hpp"
#include "tui/chatlist.hpp"
#include "tui/clock.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

// A result of relTime without a colon is taken as a day alone and gets the hours and minutes after
// it.
std::string foundTime(std::int64_t ts, std::int64_t now) {
  std::string day = relTime(ts, now);
  if (day.find(':') != std::string::npos) return day;  // today: the time alone
  const std::tm t = localTime(ts);
  return day + " " + twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
}

FoundList::FoundList() {
  field_.prompt = "Найти: ";
  field_.promptStyle = dimStyle();
  field_.placeholder = "слова во всех чатах";
  field_.placeholderStyle = dimStyle();
  field_.charLimit = 200;
}

void FoundList::open() {
  shown_ = true;
  field_.setValue("");
  field_.focus();
  // Matches the emptied field, so a first key that leaves it empty asks for nothing.
  asked_.clear();
  answered_.clear();
  more_ = false;
  results_.clear();
  titles_.clear();
  sel_ = top_ = 0;
  ++changes_;
}

// An answer that comes after closing fills nothing, because take checks shown_ before it keeps
// results.
void FoundList::close() {
  shown_ = false;
  field_.blur();
  queries_.forget();
  results_.clear();
  titles_.clear();
  ++changes_;
}

void FoundList::setTyping(bool on) {
  if (!shown_ || on == typing()) return;
  on ? field_.focus() : field_.blur();
  ++changes_;
}

std::optional<FindStored> FoundList::type(const term::KeyMsg& key) {
  if (!typing()) return std::nullopt;
  field_.update(key);
  std::string text = field_.value();
  // A key that leaves the text as it was, such as a cursor move, asks for nothing. The texts are
  // compared untrimmed, so a space added at the end does ask again.
  if (text == asked_) return std::nullopt;
  asked_ = text;
  if (text::trimSpace(text).empty()) {
    // Nothing to look for: nothing found, and what runs is not shown.
    queries_.forget();
    answered_.clear();
    results_.clear();
    titles_.clear();
    keepSelectionInView();
    return std::nullopt;
  }
  return queries_.ask(std::move(text));
}

std::optional<FindStored> FoundList::take(foundMsg msg, std::vector<std::string> titles) {
  const bool latest = queries_.latest(msg.seq);
  // The queries are told of every answer, even one that is then dropped, since the next query to
  // send comes from here and the caller must get it.
  std::optional<FindStored> next = queries_.answered(msg.seq);
  if (!latest || !shown_) return next;
  // With 201 messages found, more_ is set, 200 are kept and count says "более 200"; exactly 200
  // leave it unset.
  more_ = msg.found.size() > kFoundShownAtMost;
  if (more_) {
    msg.found.resize(kFoundShownAtMost);
    titles.resize(kFoundShownAtMost);
  }
  answered_ = std::move(msg.text);
  results_ = std::move(msg.found);
  titles_ = std::move(titles);
  // Keeps one title for each result, as drawResult indexes both with the same number; one that is
  // lacking becomes empty and is drawn as a chat not in the list.
  titles_.resize(results_.size());
  sel_ = 0;
  top_ = 0;
  keepSelectionInView();
  return next;
}

// The pointer leads into results_, so it must not be kept past a call that replaces or clears
// them: open, close, type or take.
const FoundMessage* FoundList::selected() const {
  if (sel_ < 0 || sel_ >= static_cast<int>(results_.size())) return nullptr;
  return &results_[static_cast<std::size_t>(sel_)];
}

void FoundList::select(int row) {
  // The upper bound is held at 0 for an empty list, as clamp needs its bounds in order; sel_ is
  // then 0 and selected() still gives null.
  sel_ = std::clamp(row, 0, std::max(static_cast<int>(results_.size()) - 1, 0));
  keepSelectionInView();
}

void FoundList::moveBy(int rows) {
  select(sel_ + rows);
}

std::string FoundList::count() const {
  if (!answered()) return {};
  if (results_.empty()) return "Ничего не найдено в сохранённом";
  return "Найдено " + std::string(more_ ? "более " : "") + std::to_string(results_.size()) +
         " в сохранённом";
}

void FoundList::place(const ListRegions& regions) {
  regions_ = regions;
  field_.setWidth(regions.search.width - 4);
  keepSelectionInView();
}

// Counts a change even when nothing scrolls: select, take, place and the emptied query in type
// rely on this to have the rows drawn again.
void FoundList::keepSelectionInView() {
  ++changes_;
  const int rows = regions_.slots();
  if (sel_ < top_) top_ = sel_;
  if (sel_ >= top_ + rows) top_ = sel_ - rows + 1;
  // Ten results in five rows with sel_ 7 give top_ 3; when the pane grows to eight rows this
  // lowers it to 2, so no row stays blank below the last result. Fewer results than rows give a
  // negative number, set to 0 next.
  top_ = std::min(top_, static_cast<int>(results_.size()) - rows);
  if (top_ < 0) top_ = 0;
}

int FoundList::rowAt(int y) const {
  const int slot = regions_.slotAt(y);
  const int row = top_ + slot;
  if (slot < 0 || row >= static_cast<int>(results_.size())) return -1;
  return row;
}

void FoundList::draw(Canvas& canvas, bool focused, std::int64_t now) const {
  // The shown times are part of the cache's key: the rows are drawn again when one of them reads
  // differently, not whenever `now` moves. Any other state that drawRows reads has to raise
  // changes_ when it changes.
  std::string times;
  const int rows = regions_.slots();
  for (int i = top_; i < static_cast<int>(results_.size()) && i < top_ + rows; ++i) {
    times += foundTime(results_[static_cast<std::size_t>(i)].message.TS, now);
    times += '\n';
  }
  if (drawn_.changes != changes_ || drawn_.focused != focused || drawn_.times != times) {
    drawn_ = {changes_, focused, std::move(times), drawRows(focused, now)};
  }
  canvas.put(regions_.search, field_.view());
  canvas.put(regions_.rows, drawn_.text);
}

std::string FoundList::drawRows(bool focused, std::int64_t now) const {
  if (results_.empty()) {
    if (!answered()) return dimStyle().render(" Сообщения со всеми словами, новые сверху");
    return dimStyle().render(" Ничего не найдено");
  }
  std::vector<std::string> lines;
  const int rows = regions_.slots();
  for (int i = top_; i < static_cast<int>(results_.size()) && i < top_ + rows; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const bool isSelected = i == sel_;
    lines.push_back(
        drawResult(at, isSelected, isSelected && focused, foundTime(results_[at].message.TS, now)));
  }
  return style::joinLines(lines);
}

std::string FoundList::drawResult(std::size_t i, bool isSelected, bool bar,
                                  std::string_view time) const {
  const int width = regions_.rows.width;
  const FoundMessage& f = results_[i];
  const std::string barMark = bar ? accentStyle().render("▌ ") : std::string("  ");

  // The chat's title, then who wrote and when.
  const std::string& title = titles_[i];
  // The 5 columns are the bar's two, two spaces and the one before the time: a width of 40 with a
  // time of 5 leaves 30 for the title and sender.
  const int nameWidth = width - text::displayWidth(time) - 5;
  // The test for an empty me_ keeps a message without a sender ID from passing as the user's own.
  const std::string sender = f.message.Mine || (!me_.empty() && f.message.SenderID == me_)
                                 ? std::string("Вы")
                                 : safe(f.sender);
  const std::string shownTitle = title.empty() ? std::string("Чат не в списке") : safe(title);
  std::string head;
  if (text::displayWidth(shownTitle) >= nameWidth || sender.empty()) {
    head = boldStyle().render(fit(shownTitle, nameWidth));
  } else {
    head = boldStyle().render(shownTitle) +
           dimStyle().render(fit(" · " + sender, nameWidth - text::displayWidth(shownTitle)));
  }
  const std::string first = barMark + "  " + head + " " + dimStyle().render(std::string(time));

  // The message's line from a little before its first word found, cut to
  // the width, the words found marked.
  const int textWidth = width - 4;
  std::string line = safe(f.message.Text);
  std::vector<std::pair<std::size_t, std::size_t>> runs = text::wordRuns(line, answered_);
  // Text whose first found word already ends within the width is shown from its start; a pane too
  // narrow for a useful cut is left alone too.
  if (!runs.empty() && textWidth > 8 &&
      text::displayWidth(std::string_view(line).substr(0, runs.front().second)) > textWidth) {
    // Back from the first word by a quarter of the width, at a letter's start.
    std::size_t from = runs.front().first;
    int cells = 0;
    // At a text width of 36 this steps back until at least 9 columns precede the word, or the text
    // begins.
    while (from > 0 && cells < textWidth / 4) {
      const std::size_t prev = text::runeStartBefore(line, from);
      cells += text::displayWidth(std::string_view(line).substr(prev, from - prev));
      from = prev;
    }
    static constexpr std::string_view kCut = "…";
    line = std::string(kCut) + line.substr(from);
    // The runs are byte offsets and "…" takes three bytes: with the cut at byte 83, a run starting
    // at 100 now starts at 20. A run wholly before the cut would turn empty and be erased below.
    for (auto& [a, b] : runs) {
      a = a < from ? kCut.size() : a - from + kCut.size();
      b = b < from ? kCut.size() : b - from + kCut.size();
    }
  }
  const std::string fitted = fit(line, textWidth);
  // Only what the cut left is marked; the "…" it ends in is not.
  const std::size_t kept =
      fitted.size() >= line.size() ? line.size() : fitted.size() - std::string_view("…").size();
  // With 57 bytes kept, a run of 55 to 62 ends at 57 and one starting at 57 goes. Erasing comes
  // first, or the clamp could put a run's end before its start.
  std::erase_if(runs, [&](const auto& r) { return r.first >= kept || r.first == r.second; });
  for (auto& r : runs)
    r.second = std::min(r.second, kept);
  const std::string second = barMark + "  " + dimStyle().render(fitted);

  style::Style row = style::Style().width(width).maxWidth(width);
  if (isSelected) row = style::reverseSelection() ? row.reverse() : row.background(selectionBg());
  const std::string drawn = row.render(first + "\n" + second);
  if (runs.empty()) return drawn;
  // Marked in the row as drawn, so that the row's own colours go on after
  // each mark.
  std::vector<std::string> lines;
  for (const std::string_view l : style::splitLines(drawn))
    lines.emplace_back(l);
  // The runs are offsets into the second line, so a row that came out in any other shape is
  // returned unmarked.
  if (lines.size() != 2) return drawn;
  // Counted in bytes without escapes, not in columns: "▌ " is four bytes, so the text starts at 6
  // with the bar and at 4 without it.
  const std::size_t before = text::withoutEscapes(barMark).size() + 2;
  for (auto& [a, b] : runs) {
    a += before;
    b += before;
  }
  // A row drawn reversed marks in bold: reversed again, a mark would not show.
  const style::Style mark =
      isSelected && style::reverseSelection() ? style::Style().bold() : style::Style().reverse();
  lines[1] = style::highlight(lines[1], runs, mark.sgr());
  return style::joinLines(lines);
}

}  // namespace nemta::tui
