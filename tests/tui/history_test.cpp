// The conversation's history: older pages on demand, the latest page merged
// into what is loaded, and the unread line.
#include <gtest/gtest.h>

#include <set>

#include "fixture.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"

namespace nemta::tui::testing {
namespace {

using V = std::vector<std::string>;

// Message i of a long chat: a minute apart, senders taking turns in fives.
Message nth(int i) {
  return message("m" + std::to_string(i), i / 5 % 2 ? "u_me" : "u_anya", kNow - 200000 + i * 60,
                 "текст " + std::to_string(i));
}

std::vector<Message> range(int from, int to) {
  std::vector<Message> out;
  for (int i = from; i < to; ++i)
    out.push_back(nth(i));
  return out;
}

// A drawn line without its styling and outer blanks.
std::string trimmed(std::string_view line) {
  return std::string(text::trimSpace(plainLines(line)[0]));
}

MessagesResp pageOf(std::vector<Message> msgs, bool more) {
  MessagesResp r;
  r.Chat.ID = "a";
  r.Chat.Title = "Аня";
  r.Chat.CanSend = true;
  r.Messages = std::move(msgs);
  r.HasMore = more;
  return r;
}

class History : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    size(100, 30);
    list({chat("a", "Аня"), chat("b", "Олег")});
    m->openChat("a");
  }
  Cmd latest(std::vector<Message> msgs, bool more) {
    return update(
        msgsMsg{"a", std::make_shared<MessagesResp>(pageOf(std::move(msgs), more)), std::nullopt});
  }
  // An older page as if asked for (only an asked-for page is taken).
  Cmd older(std::vector<Message> msgs, bool more, std::uint64_t visit = 0, std::string cid = "a") {
    if (!m->conv.loadingOlder() && m->conv.canLoadOlder()) m->conv.startLoadingOlder();
    return update(olderMsg{cid, visit ? visit : m->conv.visit(),
                           std::make_shared<MessagesResp>(pageOf(std::move(msgs), more)),
                           std::nullopt});
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const Message& msg : m->conv.messages())
      out.push_back(msg.ID);
    return out;
  }
  std::vector<std::string> idsOf(int from, int to) const {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
      out.push_back("m" + std::to_string(i));
    return out;
  }
  std::string topLine() { return trimmed(m->conv.viewport().line(0)); }
  std::string selectedID() const {
    return m->conv.selected() ? m->conv.selected()->ID : std::string();
  }
};

// `k` at the first message asks for the page before it, once; the page
// goes above without showing a message twice, and the selection steps on
// to the newest of the older messages.
TEST_F(History, KAtTheFirstMessageLoadsTheOlderPage) {
  latest(range(940, 1000), true);
  key("tab");
  for (int i = 0; i < 59; ++i)
    key("k");
  ASSERT_EQ(selectedID(), "m940");
  EXPECT_EQ(labels(key("k")), V{"loadOlder:a|m940"});
  EXPECT_EQ(topLine(), "Загружаю историю…");
  EXPECT_EQ(labels(key("k")), V{});  // one request at a time
  EXPECT_EQ(labels(key("up")), V{});

  older(range(880, 941), true);  // the seam's message comes again
  EXPECT_EQ(ids(), idsOf(880, 1000));
  EXPECT_EQ(selectedID(), "m939");
  EXPECT_EQ(topLine(), "");

  for (int i = 0; i < 59; ++i)
    key("k");
  EXPECT_EQ(labels(key("k")), V{"loadOlder:a|m880"});
  older(range(850, 880), false);
  EXPECT_EQ(ids(), idsOf(850, 1000));
  EXPECT_EQ(topLine(), "Начало переписки");
  for (int i = 0; i < 40; ++i)
    key("k");
  EXPECT_EQ(selectedID(), "m850");
  EXPECT_EQ(labels(key("k")), V{});  // nothing before the first message
}

// What is on screen stays on its rows when a page goes above it, and the
// layout of the joined history is the one a fresh layout makes.
TEST_F(History, APrependMovesNothingOnScreen) {
  latest(range(940, 1000), true);
  key("tab");
  for (int i = 0; i < 30; ++i)
    key("k");
  key("tab");  // back to the field: no pending move
  m->conv.scrollBy(-1000);
  ASSERT_EQ(m->conv.viewport().yOffset(), 0);
  EXPECT_EQ(labels(key("pgup")), V{"loadOlder:a|m940"});
  // From the first message's first line on, every row keeps what it shows;
  // above it the top line and the day line give way to older messages.
  const auto first = static_cast<std::ptrdiff_t>(m->conv.messageTops()[0]);
  const std::vector<std::string> before = plainLines(m->conv.viewport().view());
  m->conv.takeOlder(pageOf(range(880, 940), true), kNow);
  const std::vector<std::string> after = plainLines(m->conv.viewport().view());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(after.begin() + first, after.end()),
            std::vector<std::string>(before.begin() + first, before.end()));
  EXPECT_NE(after[0], before[0]);

  const widget::Viewport joined = m->conv.viewport();
  const std::vector<int> tops = m->conv.messageTops();
  m->renderMsgs(false);
  EXPECT_EQ(m->conv.messageTops(), tops);
  ASSERT_EQ(joined.lineCount(), m->conv.viewport().lineCount());
  for (int l = 0; l < joined.lineCount(); ++l)
    EXPECT_EQ(joined.line(l), m->conv.viewport().line(l)) << l;
}

// A resize keeps the view where it was: at the bottom through any sizes,
// or on the message at its top line.
TEST_F(History, ResizesKeepTheView) {
  latest(range(800, 1000), true);
  auto lastRow = [&] {
    const std::vector<std::string> rows = plainLines(m->conv.viewport().view());
    return std::string(text::trimSpace(rows.back()));
  };
  ASSERT_EQ(lastRow(), "текст 999");
  for (auto [w, h] : {std::pair{70, 20}, {100, 30}, {30, 8}, {200, 50}, {100, 30}}) {
    size(w, h);
    EXPECT_EQ(lastRow(), "текст 999") << w << "x" << h;
  }

  m->conv.scrollBy(-100);
  const auto& msgs = m->conv.messages();
  auto topMessage = [&] {
    const std::vector<int>& tops = m->conv.messageTops();
    const auto at = std::ranges::upper_bound(tops, m->conv.viewport().yOffset()) - tops.begin();
    return msgs[static_cast<std::size_t>(std::max<std::ptrdiff_t>(at - 1, 0))].ID;
  };
  const std::string top = topMessage();
  for (auto [w, h] : {std::pair{70, 20}, {100, 30}, {100, 12}, {100, 30}}) {
    size(w, h);
    EXPECT_EQ(topMessage(), top) << w << "x" << h;
    EXPECT_FALSE(m->conv.viewport().atBottom()) << w << "x" << h;
  }
}

// A message edited where it stands (or given a reaction) is laid out alone:
// the history reads as a fresh layout would, and what is on screen below
// an edit above it stays on screen.
TEST_F(History, EditedMessagesAreLaidOutInPlace) {
  latest(range(0, 60), true);
  key("tab");
  for (int i = 0; i < 20; ++i)
    key("k");  // the selection's marks, on message 39
  m->conv.scrollBy(-1000);
  m->conv.scrollBy(20);  // message 10 above the screen, the end below it
  ASSERT_FALSE(m->conv.viewport().atBottom());
  const std::size_t firstShown = static_cast<std::size_t>(
      std::ranges::upper_bound(m->conv.messageTops(), m->conv.viewport().yOffset()) -
      m->conv.messageTops().begin());
  const int intoBefore = m->conv.viewport().yOffset() - m->conv.messageTops()[firstShown];
  std::vector<Message> page = range(0, 60);
  page[10].Text = "длинная правка " + std::string(300, 'x');  // above the screen, now longer
  page[39].Text = "правка на выбранном";
  page[59].Reactions = {{"👍", 1}};
  latest(page, true);
  const widget::Viewport inPlace = m->conv.viewport();
  const std::vector<int> tops = m->conv.messageTops();
  EXPECT_EQ(inPlace.yOffset() - tops[firstShown], intoBefore);  // the same lines on screen

  m->renderMsgs(false);
  EXPECT_EQ(m->conv.messageTops(), tops);
  ASSERT_EQ(inPlace.lineCount(), m->conv.viewport().lineCount());
  for (int l = 0; l < inPlace.lineCount(); ++l)
    EXPECT_EQ(inPlace.line(l), m->conv.viewport().line(l)) << l;
}

TEST_F(History, LatestPagesMergeIntoWhatIsLoaded) {
  struct Case {
    const char* name;
    std::vector<Message> page;
    bool more;
    std::vector<std::string> want;
  };
  std::vector<Message> overlap = range(70, 130);
  overlap[30].Text = "исправлено";  // m100
  overlap[30].Edited = true;
  overlap[31].Deleted = true;  // m101
  const Case cases[] = {
      {"same page again", range(60, 120), true, idsOf(0, 120)},
      {"two new at the end", range(62, 122), true, idsOf(0, 122)},
      {"overlapping, one edited, one deleted", overlap, true, idsOf(0, 130)},
      {"no overlap: a gap, so it starts afresh", range(300, 360), true, idsOf(300, 360)},
  };
  for (const Case& c : cases) {
    m->openChat("b");
    m->openChat("a");
    latest(range(60, 120), true);
    older(range(0, 60), false);
    ASSERT_EQ(ids(), idsOf(0, 120)) << c.name;
    latest(c.page, c.more);
    EXPECT_EQ(ids(), c.want) << c.name;
    const std::vector<std::string> got = ids();
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << c.name;
    const std::vector<int> tops = m->conv.messageTops();
    m->renderMsgs(false);
    EXPECT_EQ(m->conv.messageTops(), tops) << c.name;  // laid out as a whole layout would
  }
  EXPECT_EQ(m->conv.messages()[0].ID, "m300");
  m->openChat("b");
  m->openChat("a");
  latest(range(60, 120), true);
  latest(overlap, true);
  EXPECT_EQ(m->conv.messages()[40].Text, "исправлено");
  EXPECT_TRUE(m->conv.messages()[41].Deleted);
}

TEST_F(History, OlderAnswersThatCannotBeTaken) {
  latest(range(940, 1000), true);
  const std::uint64_t first = m->conv.visit();
  m->conv.scrollBy(-1000);
  key("pgup");
  ASSERT_TRUE(m->conv.loadingOlder());

  older(range(880, 940), true, 0, "b");  // another chat
  EXPECT_TRUE(m->conv.loadingOlder());
  EXPECT_EQ(m->conv.messages().size(), 60u);

  m->openChat("b");
  m->openChat("a");
  latest(range(940, 1000), true);
  m->conv.scrollBy(-1000);
  older(range(880, 940), true, first);  // an earlier visit
  EXPECT_EQ(m->conv.messages().size(), 60u);
  m->conv.olderFailed();

  // Failed: the error, and the same key asks again.
  EXPECT_EQ(labels(key("pgup")), V{"loadOlder:a|m940"});
  update(olderMsg{"a", m->conv.visit(), nullptr, Error("сеть недоступна")});
  EXPECT_EQ(m->status.text, "⚠ сеть недоступна");
  EXPECT_EQ(labels(key("pgup")), V{"loadOlder:a|m940"});

  // Nothing older, or nothing that moves back: paging ends for this visit.
  older(range(950, 960), true);
  EXPECT_FALSE(m->conv.canLoadOlder());
  EXPECT_EQ(labels(key("pgup")), V{});
  m->openChat("b");
  m->openChat("a");
  latest(range(940, 1000), true);
  m->conv.scrollBy(-1000);
  key("pgup");
  older({}, true);
  EXPECT_FALSE(m->conv.canLoadOlder());
  EXPECT_EQ(ids(), idsOf(940, 1000));
}

TEST_F(History, AtTheCapPagingStops) {
  const int n = static_cast<int>(tui::History::kMaxMessages);
  latest(range(100000 - 60, 100000), true);
  m->conv.scrollBy(-1000000);
  for (int from = 100000 - 120; m->conv.canLoadOlder(); from -= 60) {
    key("pgup");
    older(range(from, from + 60), true);
    m->conv.scrollBy(-1000000);
  }
  EXPECT_EQ(m->conv.messages().size(), static_cast<std::size_t>(n));
  EXPECT_EQ(m->conv.messages().front().ID, "m" + std::to_string(100000 - n));
  EXPECT_EQ(topLine(), "Дальше история не загружается");
  EXPECT_EQ(labels(key("pgup")), V{});
}

// The unread line sits above the first unread message for the whole visit.
TEST_F(History, UnreadLineStaysForTheVisit) {
  m->focusOn(Focus::kList);  // else the open chat is read as the list comes
  list({chat("a", "Аня", 3), chat("b", "Олег")});
  m->openChat("b");
  m->openChat("a");
  latest(range(0, 10), false);
  auto lineAbove = [&](int index) {
    const int top = m->conv.messageTops()[static_cast<std::size_t>(index)];
    return trimmed(m->conv.viewport().line(top - 1));
  };
  EXPECT_EQ(m->conv.firstUnread(), "m7");
  EXPECT_EQ(lineAbove(7), "Новые сообщения");
  latest(range(0, 12), false);  // read now, and more came
  EXPECT_EQ(lineAbove(7), "Новые сообщения");
  EXPECT_EQ(m->conv.viewport().yOffset(), m->conv.viewport().maxYOffset());
  m->openChat("b");
  m->openChat("a");
  latest(range(0, 12), false);
  EXPECT_EQ(m->conv.firstUnread(), "");  // the list says nothing is unread now
}

// More unread than fit: the view opens at the unread line, not at the end.
TEST_F(History, ManyUnreadOpenAtTheLine) {
  m->focusOn(Focus::kList);
  list({chat("a", "Аня", 100), chat("b", "Олег")});
  m->openChat("b");
  m->openChat("a");
  latest(range(0, 60), true);
  EXPECT_EQ(m->conv.firstUnread(), "m0");
  EXPECT_EQ(m->conv.viewport().yOffset(), m->conv.messageTops()[0] - 1);
  EXPECT_EQ(trimmed(plainLines(m->conv.viewport().view())[0]), "Новые сообщения");
}

}  // namespace
}  // namespace nemta::tui::testing

namespace nemta::tui::testing {
namespace {

class Finding : public History {
 protected:
  void type(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = text::decodeRune(text, at).size;
      key(std::string(text.substr(at, n)));
      at += n;
    }
  }
  std::string bottom() {
    const auto s = screen();
    return std::string(text::trimSpace(s.back()));
  }
};

// Enter finds the newest match older than the end, n and N step older and
// newer, without regard to case; a miss says so and keeps the selection.
TEST_F(Finding, StepsThroughMatchesWithoutRegardToCase) {
  std::vector<Message> msgs = range(940, 1000);
  msgs[3].Text = "Видел ЖИРАФА";
  msgs[20].Text = "жираф в зоопарке";
  msgs[30].Media = {Media{"file", "Жираф.pdf", 0}};
  msgs[40].Reply = Reply{};
  msgs[40].Reply->Text = "про жирафа";
  msgs[2].Text = "Ёлка";
  latest(msgs, false);
  key("ctrl+f");
  EXPECT_TRUE(m->conv.finder().shown());
  EXPECT_NE(screen()[28].find("Найти:"), std::string::npos) << screen()[28];
  type("жираф");
  EXPECT_EQ(labels(key("enter")), V{});
  EXPECT_EQ(selectedID(), "m980");  // the quote
  EXPECT_EQ(m->mode().focus, Focus::kMessages);
  EXPECT_EQ(bottom(), "n — дальше · N — ближе · Esc — закрыть поиск");
  key("n");
  EXPECT_EQ(selectedID(), "m970");  // the file's name
  key("n");
  EXPECT_EQ(selectedID(), "m960");
  key("n");
  EXPECT_EQ(selectedID(), "m943");
  key("n");
  EXPECT_EQ(selectedID(), "m943");
  EXPECT_EQ(m->status.text, "Не найдено: жираф");
  key("N");
  EXPECT_EQ(selectedID(), "m960");
  key("т");  // the Russian layout's n
  EXPECT_EQ(selectedID(), "m943");

  // "/" edits the query again; "ё" finds "Ё"; Esc closes the line and
  // leaves the selection.
  key("/");
  EXPECT_TRUE(m->mode().finding);
  for (int i = 0; i < 5; ++i)
    key("backspace");
  type("ёл");
  key("enter");
  EXPECT_EQ(selectedID(), "m942");
  key("esc");
  EXPECT_FALSE(m->conv.finder().shown());
  EXPECT_EQ(selectedID(), "m942");
  EXPECT_EQ(m->mode().focus, Focus::kMessages);
  key("esc");
  EXPECT_EQ(m->mode().focus, Focus::kField);
}

// The find line takes one row in place of a field of several: the history
// gets the others while it is up and gives them back when it closes.
TEST_F(Finding, TheFindLineIsOneRowInPlaceOfTheField) {
  latest(range(940, 1000), false);
  const int history = m->conv.viewport().height();
  update(term::KeyMsg{"[раз\nдва\nтри]", true});
  EXPECT_EQ(m->conv.viewport().height(), history - 2);
  key("ctrl+f");
  EXPECT_EQ(m->conv.viewport().height(), history);
  const auto s = screen();
  EXPECT_NE(s[s.size() - 2].find("Найти:"), std::string::npos) << s[s.size() - 2];
  key("esc");
  EXPECT_EQ(m->conv.viewport().height(), history - 2);
  EXPECT_EQ(m->conv.field().value(), "раз\nдва\nтри");
}

// While the find line is up, the query is marked in reverse video wherever
// the shown messages hold it, in any case; the day line and the other
// messages are drawn as ever, and closing the line takes the marks away.
// The marks follow the query as it is typed.
TEST_F(Finding, TheQueryIsMarkedInTheShownMessages) {
  std::vector<Message> msgs = range(990, 1000);
  msgs[9].Text = "ЖИРАФ и жираф";
  msgs[7].Text = "Ёжик";
  msgs[5].Reply = Reply{};
  msgs[5].Reply->Text = "про жирафа";
  latest(msgs, false);
  auto marked = [&] {
    // Each marked run's text, its inner sequences left out.
    std::vector<std::string> out;
    const std::string view = m->View();
    for (std::size_t at = view.find("\x1b[7m"); at != std::string::npos;
         at = view.find("\x1b[7m", at + 1)) {
      const std::size_t end = view.find("\x1b[0m", at);
      const std::string run = plain(view.substr(at, end - at));
      if (!run.empty()) out.push_back(run);
      at = end;
    }
    return out;
  };
  key("ctrl+f");
  type("жираф");
  EXPECT_EQ(marked(), (V{"жираф", "ЖИРАФ", "жираф"}));  // while it is typed
  key("enter");
  EXPECT_EQ(marked(), (V{"жираф", "ЖИРАФ", "жираф"}));
  // Opened again, the last query is there, selected: typing replaces it.
  key("/");
  EXPECT_EQ(m->conv.finder().field().value(), "жираф");
  EXPECT_TRUE(m->conv.finder().field().allSelected());
  type("ё");
  EXPECT_EQ(m->conv.finder().field().value(), "ё");
  key("enter");
  EXPECT_EQ(marked(), V{"Ё"});
  key("esc");
  EXPECT_EQ(marked(), V{});
}

// A match only in older pages is found by loading them one at a time, each
// once, exactly as many as needed; a query found nowhere loads to the
// beginning and says so.
TEST_F(Finding, LoadsOlderPagesUntilAMatch) {
  latest(range(940, 1000), true);
  key("tab");
  key("/");
  type("текст 700");
  EXPECT_EQ(labels(key("enter")), V{"loadOlder:a|m940"});
  EXPECT_EQ(m->status.text, "Ищу в истории…");
  EXPECT_EQ(labels(older(range(880, 940), true)), V{"loadOlder:a|m880"});
  EXPECT_EQ(labels(older(range(820, 880), true)), V{"loadOlder:a|m820"});
  EXPECT_EQ(labels(older(range(760, 820), true)), V{"loadOlder:a|m760"});
  EXPECT_EQ(labels(older(range(700, 760), true)), V{});
  EXPECT_EQ(selectedID(), "m700");
  EXPECT_EQ(m->status.text, "");

  key("/");
  for (int i = 0; i < 9; ++i)
    key("backspace");
  type("нигде");
  EXPECT_EQ(labels(key("enter")), V{"loadOlder:a|m700"});
  EXPECT_EQ(labels(older(range(650, 700), false)), V{"statusClear:1"});
  EXPECT_EQ(m->status.text, "Не найдено: нигде");
  EXPECT_EQ(selectedID(), "m700");
}

// Esc while pages load stops the search: the page on its way is taken, and
// nothing more is asked for.
TEST_F(Finding, EscStopsASearchThatIsLoading) {
  latest(range(940, 1000), true);
  key("ctrl+f");
  type("нигде");
  EXPECT_EQ(labels(key("enter")), V{"loadOlder:a|m940"});
  key("esc");
  EXPECT_FALSE(m->conv.finder().shown());
  EXPECT_EQ(m->status.text, "");
  const std::string selected = selectedID();
  EXPECT_EQ(labels(older(range(880, 940), true)), V{});
  EXPECT_EQ(selectedID(), selected);
  EXPECT_EQ(ids().front(), "m880");
}

}  // namespace
}  // namespace nemta::tui::testing
