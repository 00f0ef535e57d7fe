// The conversation pane: header, history in the viewport, reply bar and
// input line.
#include "tui/conversation.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "style/layout.hpp"
#include "style/symbols.hpp"
#include "style/text.hpp"
#include "text/case.hpp"
#include "text/links.hpp"
#include "text/plural.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"
#include "tui/clock.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

// No chat is open yet, so head_.ID is empty and refusesWriting() is false: the field starts out
// taking text, with the usual placeholder.
ConversationPane::ConversationPane() {
  input_.prompt = "› ";
  showWhetherWritable();
  input_.charLimit = 4000;
  input_.multiLine = true;
  input_.placeholderStyle = dimStyle();
}

// A new id drops what belonged to the chat before: find line, selection, reply, typing notice. The
// same id keeps all of that and just hands the unread count to the history. After close(true)
// chatID_ is empty, so opening the same chat again counts as new. fromList may be null: the unread
// count is then 0 and the title stays blank until takePage() brings the head.
void ConversationPane::open(const std::string& id, const Chat* fromList) {
  if (id != chatID_) {
    ++visit_;
    finder_.hide();
    (void)finder_.takeAsked();  // its answer is the last visit's
    seeking_.clear();
    history_.start(fromList != nullptr ? fromList->Unread : 0);
    loadFailed_ = false;
    newBelow_ = false;
    replyTo_.reset();
    sel_ = -1;
    typing_.clear();
    head_ = ChatHead();
    head_.ID = id;
    if (fromList != nullptr) head_.Title = fromList->Title;
  } else {
    history_.reopen(fromList != nullptr ? fromList->Unread : 0);
  }
  chatID_ = id;
  showWhetherWritable();
}

// CanSend counts only once the head has an id and there is a message, so a chat still loading is
// not shown as closed to writing.
bool ConversationPane::refusesWriting() const {
  return !head_.CanSend && !head_.ID.empty() && !messages().empty();
}

// Depends on head_ and the messages, so it has to run again after either changes, as open(),
// close() and takePage() do.
void ConversationPane::showWhetherWritable() {
  const bool refused = refusesWriting();
  input_.takesText = !refused;
  input_.placeholder = refused ? "В этот чат писать нельзя" : "Сообщение…";
}

void ConversationPane::close(bool hide) {
  if (!hide) return;
  // Nothing of it stays behind to be drawn without its head and field when
  // the terminal is made wide again.
  chatID_.clear();
  // The history is emptied before setPending() gets it, so the lines are not built against the old
  // chat. head_ keeps its old value, which is why subtitle(), emptyHint() and draw() test chatID_
  // first.
  history_.start(0);
  lines_.setPending(history_, {});
  sel_ = -1;
  typing_.clear();
  replyTo_.reset();
  showWhetherWritable();
}

// A failure matters only before the first page: later ones leave the messages on screen alone. The
// flag is set before relayout(), because emptyHint() reads it there.
void ConversationPane::pageFailed(std::int64_t now) {
  if (history_.started() || loadFailed_) return;
  loadFailed_ = true;
  relayout(now, true);
}

void ConversationPane::takePage(MessagesResp page, std::int64_t now) {
  loadFailed_ = false;
  // Both flags are read before takeLatest() changes the history. A pane with no messages counts as
  // being at the bottom, so its first page opens at the newest message.
  const bool atBottom = lines_.viewport().atBottom() || messages().empty();
  const bool first = !history_.started();
  head_ = std::move(page.Chat);
  const HistoryChange change = history_.takeLatest(page);
  const int size = static_cast<int>(messages().size());
  // Messages dropped from the front shift the selection down. With 2 dropped, row 5 becomes 3;
  // with 3 dropped, row 1 stops at 0; -1 stays -1. The next line caps it at the last message, or
  // at -1 when none are left.
  sel_ = std::max(sel_ - static_cast<int>(change.dropped), sel_ < 0 ? -1 : 0);
  if (sel_ >= size) sel_ = size - 1;
  if (change.reset) {
    relayout(now, atBottom);
  } else {
    for (const std::size_t i : change.edited)
      lines_.layoutEdited(history_, i, now);
    if (change.appended > 0) lines_.layoutAppended(history_, change.appended, now);
    // The view follows new lines only if it was at the bottom; a reader further up keeps their
    // place and gets the mark that draw() puts on the last line.
    if (atBottom && (change.appended > 0 || !change.edited.empty())) {
      lines_.viewport().gotoBottom();
    }
    if (!atBottom && change.appended > 0) newBelow_ = true;
  }
  if (first) lines_.showUnreadLine(history_);
  showWhetherWritable();
  // The messages have the keys with nothing selected yet (a chat opened
  // from message selection): the last one on screen is, as the keys say.
  if (selecting_ && sel_ < 0 && !messages().empty()) {
    sel_ = selectionOnScreen();
    lines_.mark(history_, sel_);
  }
}

std::string ConversationPane::startLoadingOlder() {
  std::string before = history_.startLoadingOlder();
  // The top line is drawn from the history's loading state, so drawTop() comes after each change
  // of that state, here and in the two methods below.
  lines_.drawTop(history_);
  return before;
}

void ConversationPane::olderFailed() {
  history_.olderFailed();
  lines_.drawTop(history_);
}

bool ConversationPane::takeOlder(MessagesResp page, std::int64_t now) {
  const std::size_t count = history_.takeOlder(page).prepended;
  if (count > 0) {
    // Older messages go in front, so the same message has a higher index: row 3 is row 53 after 50
    // arrive. The lines are laid out after this shift.
    if (sel_ >= 0) sel_ += static_cast<int>(count);
    lines_.layoutPrepended(history_, count, now);
  }
  lines_.drawTop(history_);
  return count > 0;
}

void ConversationPane::resize(Rect history, std::int64_t now) {
  // The view stays where the user put it: at the bottom, or on the message
  // at its top line.
  const bool atBottom = lines_.viewport().atBottom();
  // The anchor is the first message whose end lies below the view's top line, and `into` is how
  // far the top line is past that message's start. With tops {1, 5, 10}, ends {4, 9, 12} and
  // offset 6, that is message 1 and 1. It is measured before the new width moves the lines.
  int anchor = -1;
  int into = 0;
  if (lines_.cover(history_)) {
    const auto first = std::ranges::upper_bound(lines_.ends(), lines_.viewport().yOffset());
    if (first != lines_.ends().end()) {
      anchor = static_cast<int>(first - lines_.ends().begin());
      into = lines_.viewport().yOffset() - lines_.tops()[static_cast<std::size_t>(anchor)];
    }
  }
  lines_.viewport().setSize(history.width, history.height);
  input_.setWidth(history.width - 4);
  finder_.field().setWidth(history.width - 10);
  relayout(now, atBottom);
  // Line numbers are new after relayout(), so cover() is asked again before indexing by message.
  // The cap on `into` below keeps the view inside a message that now takes fewer lines.
  if (atBottom || anchor < 0 || !lines_.cover(history_)) return;
  const auto i = static_cast<std::size_t>(anchor);
  // `into` is below zero on the day line and the lines above a message.
  lines_.viewport().setYOffset(
      lines_.tops()[i] + std::min(into, std::max(lines_.ends()[i] - lines_.tops()[i] - 1, 0)));
  if (selecting_) scrollToSelection();
}

// Points into the history's messages, so it must not be kept across a call that changes them. Null
// when nothing is selected.
const Message* ConversationPane::selected() const {
  if (sel_ < 0 || sel_ >= static_cast<int>(messages().size())) return nullptr;
  return &messages()[static_cast<std::size_t>(sel_)];
}

void ConversationPane::showSelection(bool on) {
  if (on == selecting_) return;
  selecting_ = on;
  if (on) sel_ = selectionOnScreen();
  // Switching off removes the mark but keeps sel_, so switching on again returns to that message
  // if it is still on screen.
  lines_.mark(history_, on ? sel_ : -1);
  if (on) scrollToSelection();
}

int ConversationPane::selectionOnScreen() const {
  const int last = static_cast<int>(messages().size()) - 1;
  const int kept = sel_ < 0 || sel_ > last ? last : sel_;
  if (!lines_.cover(history_)) return kept;
  const int top = lines_.viewport().yOffset();
  const int bottom = top + lines_.viewport().height();
  auto onScreen = [&](int i) {
    return lines_.tops()[static_cast<std::size_t>(i)] < bottom &&
           lines_.ends()[static_cast<std::size_t>(i)] > top;
  };
  if (sel_ >= 0 && sel_ <= last && onScreen(sel_)) return sel_;
  for (int i = last; i >= 0; --i) {
    if (onScreen(i)) return i;
  }
  return kept;
}

// Stops at both ends without wrapping. Marking and scrolling happen even when the row does not
// change, which brings a selection scrolled out of sight back into view.
void ConversationPane::moveSelection(int by) {
  const int last = static_cast<int>(messages().size()) - 1;
  if (by > 0 && sel_ < last) sel_ = std::min(sel_ + by, last);
  if (by < 0 && sel_ > 0) sel_ = std::max(sel_ + by, 0);
  lines_.mark(history_, selecting_ ? sel_ : -1);
  scrollToSelection();
}

// Names are matched once per user up front, so each message is checked against a list of ids.
// `from` itself is tested, so a search for the next match must start one past the current one.
// `step` must not be 0, or the loop would stay on one message.
int ConversationPane::find(int from, int step) const {
  std::vector<std::string> senders;
  for (const auto& [id, user] : users()) {
    if (finder_.holds(user.Name)) senders.push_back(id);
  }
  const int n = static_cast<int>(messages().size());
  for (int i = from; i >= 0 && i < n; i += step) {
    if (finder_.matches(messages()[static_cast<std::size_t>(i)], senders)) return i;
  }
  return -1;
}

void ConversationPane::selectMessage(int i) {
  // An index out of range changes nothing, so the -1 of find() may be passed straight in.
  if (i < 0 || i >= static_cast<int>(messages().size())) return;
  sel_ = i;
  lines_.mark(history_, selecting_ ? sel_ : -1);
  scrollToSelection();
}

void ConversationPane::scrollToSelection() {
  if (sel_ < 0 || sel_ >= static_cast<int>(lines_.tops().size())) return;
  // The first message brings the history's top line into view with it.
  const int top = sel_ == 0 ? 0 : lines_.tops()[static_cast<std::size_t>(sel_)];
  if (top < lines_.viewport().yOffset()) {
    lines_.viewport().setYOffset(top);
  } else if (top > lines_.viewport().yOffset() + lines_.viewport().height() - 3) {
    lines_.viewport().setYOffset(top - lines_.viewport().height() + 3);
  }
}

std::string ConversationPane::userName(const std::string& id) const {
  return lines_.nameOf(history_, id);
}

void ConversationPane::scrollBy(int by) {
  widget::Viewport& vp = lines_.viewport();
  vp.setYOffset(vp.yOffset() + by);
  if (vp.atBottom()) newBelow_ = false;
}

void ConversationPane::scrollToNewest() {
  lines_.viewport().gotoBottom();
  newBelow_ = false;
  if (!messages().empty()) {
    sel_ = static_cast<int>(messages().size()) - 1;
    lines_.mark(history_, selecting_ ? sel_ : -1);
  }
}

void ConversationPane::setPending(std::vector<HistoryLines::Pending> pending, std::int64_t now,
                                  bool toBottom) {
  lines_.setPending(history_, std::move(pending));
  // The hint from emptyHint() reaches the lines through relayout() alone, so a pane without
  // messages is laid out afresh.
  if (messages().empty()) relayout(now, true);
  if (toBottom) {
    lines_.viewport().gotoBottom();
    newBelow_ = false;
  }
}

// Everything emptyHint() reads must be up to date before this call.
void ConversationPane::relayout(std::int64_t now, bool keepBottom) {
  lines_.relayout(history_, now, keepBottom, selecting_ && sel_ >= 0 ? sel_ : -1, emptyHint());
}

const char* ConversationPane::emptyHint() const {
  if (chatID_.empty()) return "Выбери чат слева и нажми Enter";
  if (loadFailed()) return "Не удалось загрузить переписку\nr в списке чатов — загрузить снова";
  if (!head_.Title.empty() && listLoaded_) return "Сообщений пока нет — напиши первым";
  return "Загрузка…";
}

// A typing notice takes precedence over presence and member count. The result carries style codes,
// so its width has to be measured with displayWidth().
std::string ConversationPane::subtitle() const {
  if (chatID_.empty()) return {};
  if (!typing_.empty()) return accentStyle().render(safe(typing_));
  if (!head_.Peer) {
    if (head_.IsGroup && head_.Members > 0) {
      return dimStyle().render(
          std::to_string(head_.Members) + " " +
          std::string(text::pluralForm(head_.Members, "участник", "участника", "участников")));
    }
    return {};
  }
  if (head_.Peer->Online) return style::Style().foreground(onlineColor()).render("в сети");
  return dimStyle().render(safe(head_.Peer->Presence));
}

std::string ConversationPane::historyView() const {
  const widget::Viewport& vp = lines_.viewport();
  if (!finder_.shown() || finder_.query().empty()) return vp.view();
  const std::string on = style::Style().reverse().sgr();
  const std::vector<int>& tops = lines_.tops();
  const std::vector<int>& ends = lines_.ends();
  const std::string view = vp.view();
  std::vector<std::string> out;
  int line = vp.yOffset();
  for (std::string_view shown : style::splitLines(view)) {
    // Only the lines of messages: a day line holds no message's text.
    const auto after = std::upper_bound(tops.begin(), tops.end(), line);
    const auto i = static_cast<std::size_t>(after - tops.begin());
    const bool inMessage = i > 0 && i <= ends.size() && line < ends[i - 1];
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // Searched without the style codes, so a query cannot match inside one.
    if (inMessage) runs = finder_.occurrences(text::withoutEscapes(shown));
    out.push_back(runs.empty() ? std::string(shown) : style::highlight(shown, runs, on));
    ++line;
  }
  return style::joinLines(out);
}

void ConversationPane::draw(Canvas& canvas, const Layout& layout) const {
  const int width = layout.chat.width;
  const std::string sub = subtitle();
  const std::string title = chatID_.empty() ? std::string() : safe(head_.Title);
  // The title gets what the subtitle leaves: at width 40 with a subtitle of 10 columns that is 27,
  // plus a blank on either side and one column spare.
  const int subWidth = text::displayWidth(sub);
  const std::string rule = style::Style().foreground(lineColor()).render(repeat("─", width));

  // A part the layout left no line is not drawn: put() skips it.
  canvas.put(layout.chatHeader,
             fit(" " + boldStyle().render(fit(title, width - subWidth - 3)) + " " + sub,
                 layout.chatHeader.width));
  canvas.put(layout.headerRule, rule);
  canvas.put(layout.history, historyView());
  // Drawn over the history's last line, so a history of one line goes without it rather than
  // losing its only text.
  if (newBelow() && layout.history.height > 1) {
    const Rect last{layout.history.x, layout.history.y + layout.history.height - 1,
                    layout.history.width, 1};
    const std::string mark = "↓ новые сообщения";
    const int pad = std::max(0, (last.width - text::displayWidth(mark)) / 2);
    canvas.put(last, std::string(static_cast<std::size_t>(pad), ' ') + accentStyle().render(mark));
  }
  if (chatID_.empty()) return;
  if (replyTo_) {
    std::string what = replyTo_->Text.empty() ? quotedLabel(replyTo_->Media, replyTo_->Kind)
                                              : safe(replyTo_->Text);
    // The 14 columns held back fit the 13 of the cancel hint, so a long quote is cut instead of
    // the hint.
    canvas.put(layout.replyBar,
               accentStyle().render(fit(" ↪ Ответ " + userName(replyTo_->SenderID) + ": " + what,
                                        layout.replyBar.width - 14)) +
                   dimStyle().render(" Esc — отмена"));
  }
  canvas.put(layout.fieldRule, rule);
  // The find line takes the message field's place: an editor while focused, else the plain query.
  if (finder_.shown()) {
    canvas.put(layout.field, " " + (finder_.field().focused()
                                        ? finder_.field().view()
                                        : dimStyle().render("Найти: ") + safe(finder_.query())));
    return;
  }
  if (!input_.focused()) {
    canvas.put(layout.field, dimStyle().render(" " + fit("Tab или Enter — написать", width - 2)));
    return;
  }
  // Each row of the field a blank in from the pane's edge.
  std::string field = " " + input_.view();
  // The search resumes at + 2, just past the blank put in: "a\nb" becomes "a\n b".
  for (std::size_t at = field.find('\n'); at != std::string::npos; at = field.find('\n', at + 2))
    field.insert(at + 1, " ");
  canvas.put(layout.field, std::move(field));
}

}  // namespace nemta::tui
