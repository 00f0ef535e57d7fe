// The find across all chats: its line in the list's search line's place,
// one query at a time with the latest text next, the results drawn and
// marked, a result opened at its message, and the list as it was after.
#include "tui/found.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

TEST(FoundTime, TheListsFormsWithTheTimeAfterADay) {
  nemta::testing::useMoscowTime();
  EXPECT_EQ(foundTime(kNow - 3600, kNow), "11:00");
  EXPECT_EQ(foundTime(kNow - kDay, kNow), "пн 12:00");
  EXPECT_EQ(foundTime(kNow - 10 * kDay, kNow), "05.12 12:00");
}

class FindAll : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    service.find = [this](const std::string& text, std::size_t limit) {
      asked.push_back(text);
      limits.push_back(limit);
      return answer;
    };
    m->session.stored = true;
    size(100, 24);
    list({chat("c_anya", "Аня"), chat("c_team", "Команда"), chat("c_mama", "Мама")});
    answer = {found("c_team", "m9", "u_oleg", kNow - 600, "Встреча завтра в 10", "Олег"),
              found("c_anya", "m2", "u_me", kNow - 2 * kDay, "Про встречу: я приду", "")};
  }
  static FoundMessage found(std::string cid, std::string id, std::string sender, std::int64_t ts,
                            std::string text, std::string name) {
    return {std::move(cid), message(std::move(id), std::move(sender), ts, std::move(text)),
            std::move(name)};
  }
  // The find line opened and `text` typed, its query answered.
  void findAll(const std::string& text) {
    key("ctrl+f");
    const Cmd typed = update(term::KeyMsg{"[" + text + "]", true});
    update(*outcome(typed));
  }
  // The list pane's lines, the header and the bottom line left out.
  std::vector<std::string> pane() {
    std::vector<std::string> out;
    const std::vector<std::string> lines = screen();
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      const std::string& l = lines[i];
      std::string left = l.substr(0, l.find("│"));
      left.erase(left.find_last_not_of(' ') + 1);
      out.push_back(left);
    }
    return out;
  }
  std::string bottom() {
    std::string b = screen().back();
    return b.substr(0, b.find_last_not_of(' ') + 1);
  }

  std::vector<std::string> asked;
  std::vector<std::size_t> limits;
  std::vector<FoundMessage> answer;
};

TEST_F(FindAll, WithoutAStoreTheKeySaysSoAndChangesNothing) {
  m->session.stored = false;
  const std::vector<std::string> before = pane();
  key("ctrl+f");
  EXPECT_EQ(m->status.text, "Поиск по всем чатам выключен: нет сохранённого");
  EXPECT_FALSE(m->list.found().shown());
  EXPECT_EQ(pane(), before);
  EXPECT_EQ(m->mode(), Mode{});
}

TEST_F(FindAll, ResultsAreDrawnNewestFirstTwoRowsEachWithTheCount) {
  findAll("встр");
  EXPECT_THAT(asked, ElementsAre("встр"));
  EXPECT_THAT(limits, ElementsAre(kFoundShownAtMost + 1));  // one more: to know there are more
  const std::vector<std::string> p = pane();
  EXPECT_EQ(p[0], "Найти: встр");
  EXPECT_EQ(p[1], "▌   Команда · Олег          11:50");
  EXPECT_EQ(p[2], "▌   Встреча завтра в 10");
  EXPECT_EQ(p[3], "    Аня · Вы             вс 12:00");
  EXPECT_EQ(p[4], "    Про встречу: я приду");
  EXPECT_EQ(bottom(), " Найдено 2 в сохранённом · Enter — открыть · Esc — сбросить поиск");
  EXPECT_TRUE(m->mode().findingAll);

  // The found words are marked as the conversation's find marks them.
  const std::string drawn = m->View();
  EXPECT_NE(drawn.find("\x1b[7mВстр"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[7mвстр"), std::string::npos);

  answer.clear();
  const Cmd more = update(term::KeyMsg{"[ябл]", true});
  update(*outcome(more));
  EXPECT_EQ(bottom(), " Ничего не найдено в сохранённом · Enter — открыть · Esc — сбросить поиск");
  // Words that are no words for the index are no error: nothing is found.
  key("ctrl+a");
  EXPECT_TRUE(effects<FindStored>(key("ctrl+k")).empty());  // nothing asked for no text
  EXPECT_EQ(bottom(), " Enter — открыть · Esc — сбросить поиск");
  const Cmd syntax = update(term::KeyMsg{"[\"*(]", true});
  update(*outcome(syntax));
  EXPECT_EQ(asked.back(), "\"*(");
  EXPECT_THAT(bottom(), ::testing::StartsWith(" Ничего не найдено в сохранённом"));
}

TEST_F(FindAll, MoreThanShownSaysSo) {
  answer.assign(kFoundShownAtMost + 1, answer[0]);
  findAll("встр");
  EXPECT_EQ(m->list.found().results().size(), kFoundShownAtMost);
  EXPECT_THAT(bottom(), ::testing::StartsWith(" Найдено более 200 в сохранённом"));
}

TEST_F(FindAll, OneQueryAtATimeTheLatestTextNextAndOneFrameAKey) {
  key("ctrl+f");
  m->View();
  const Cmd first = key("в");
  const std::vector<FindStored> q1 = effects<FindStored>(first);
  ASSERT_EQ(q1.size(), 1u);
  EXPECT_TRUE(m->viewUnchanged());  // the key waits for its answer
  // Typed while it runs: nothing more is asked.
  EXPECT_TRUE(effects<FindStored>(key("с")).empty());
  EXPECT_TRUE(effects<FindStored>(key("т")).empty());
  // Its answer is not the latest text's: not shown, and the latest goes.
  const Cmd next = update(foundMsg{"в", q1[0].seq, answer});
  const std::vector<FindStored> q2 = effects<FindStored>(next);
  ASSERT_EQ(q2.size(), 1u);
  EXPECT_EQ(q2[0].text, "вст");
  EXPECT_TRUE(m->list.found().results().empty());
  EXPECT_TRUE(m->viewUnchanged());
  update(foundMsg{"вст", q2[0].seq, answer});
  EXPECT_FALSE(m->viewUnchanged());
  EXPECT_EQ(m->list.found().results().size(), 2u);
  m->View();

  // An answer slower than the hold: the key is drawn without it, once.
  const Cmd slow = key("р");
  EXPECT_TRUE(m->viewUnchanged());
  Cmd holdEnd;
  for (const Cmd& c : members(slow)) {
    if (std::holds_alternative<Cmd::Tick>(c.kind())) holdEnd = c;
  }
  update(*outcome(holdEnd));
  EXPECT_FALSE(m->viewUnchanged());
  m->View();
  update(*outcome(holdEnd));  // late again: nothing to draw
  EXPECT_TRUE(m->viewUnchanged());
}

TEST_F(FindAll, EscRestoresTheListAsItWas) {
  search("а");  // a kept search: Аня, Команда, Мама
  key("enter");
  m->focusOn(Focus::kList);
  key("j");
  const std::vector<std::string> before = pane();
  const Mode mode = m->mode();
  findAll("встр");
  key("down");
  key("esc");
  EXPECT_EQ(pane(), before);
  EXPECT_EQ(m->mode(), mode);
  // An answer on its way when it closed is not shown.
  key("ctrl+f");
  const Cmd typed = key("x");
  key("esc");
  update(*outcome(typed));
  EXPECT_EQ(pane(), before);
}

TEST_F(FindAll, EnterOpensTheChatAtTheMessagePagingBackUntilItIsIn) {
  findAll("встр");
  key("down");
  const std::vector<std::string> opened = labels(key("enter"));
  EXPECT_THAT(opened, Contains("loadStored:c_anya"));
  EXPECT_THAT(opened, Contains("loadMsgs:c_anya"));
  EXPECT_EQ(m->mode().focus, Focus::kMessages);

  std::vector<Message> newest;
  for (int i = 10; i < 20; ++i)
    newest.push_back(message("m" + std::to_string(i), "u_anya", kNow - 100 + i, "ещё"));
  auto latest = std::make_shared<MessagesResp>();
  latest->Chat.ID = "c_anya";
  latest->Chat.CanSend = true;
  latest->Messages = newest;
  latest->HasMore = true;
  const std::vector<std::string> paged = labels(update(
      msgsMsg{"c_anya", latest, std::nullopt, 0, std::numeric_limits<std::uint64_t>::max()}));
  EXPECT_THAT(paged, Contains("loadOlder:c_anya|m10"));
  EXPECT_EQ(m->status.text, "Листаю историю до сообщения…");

  auto older = std::make_shared<MessagesResp>();
  older->Chat.ID = "c_anya";
  for (int i = 1; i < 10; ++i) {
    older->Messages.push_back(message("m" + std::to_string(i), "u_anya", kNow - 1000 + i,
                                      i == 2 ? "Про встречу: я приду" : "раньше"));
  }
  older->HasMore = true;
  update(olderMsg{"c_anya", m->conv.visit(), older, std::nullopt});
  ASSERT_NE(m->conv.selected(), nullptr);
  EXPECT_EQ(m->conv.selected()->ID, "m2");
  EXPECT_EQ(m->status.text, "");
  const std::vector<std::string> lines = screen();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
    return l.find("Про встречу: я приду") != std::string::npos;
  }));

  // Back in the list, what was found is kept, and the list's keys move in it.
  key("esc");
  key("esc");
  EXPECT_EQ(m->mode().focus, Focus::kList);
  EXPECT_EQ(pane()[1], "    Команда · Олег          11:50");
  EXPECT_THAT(bottom(), ::testing::StartsWith(" Найдено 2 в сохранённом · Esc — сбросить поиск ·"));
  key("k");
  EXPECT_EQ(m->list.found().selection(), 0);
  // `m` sets the level of the selected result's chat.
  key("m");
  EXPECT_EQ(m->list.levels(), (Levels{{"c_team", NotifyLevel::kMentions}}));
  // Ctrl+F goes back to the words; `/` leaves them for the chat search.
  key("ctrl+f");
  EXPECT_TRUE(m->mode().findingAll);
  key("esc");
  EXPECT_FALSE(m->list.found().shown());
}

TEST_F(FindAll, AMessageNoPageHoldsIsSaid) {
  findAll("встр");
  key("enter");  // c_team's m9
  // The whole history is one page without it (deleted since).
  const Cmd c = page("c_team", {message("m1", "u_oleg", kNow - 50, "одно")});
  EXPECT_THAT(labels(c), Not(Contains(::testing::StartsWith("loadOlder"))));
  EXPECT_EQ(m->status.text, "Сообщения нет в истории чата");
}

TEST_F(FindAll, TheMouseScrollsAndAClickSelects) {
  findAll("встр");
  // The second result's rows are lines 4 and 5 of the screen.
  EXPECT_TRUE(labels(click(5, 5)).empty());
  EXPECT_EQ(m->list.found().selection(), 1);
  click(5, 1);  // the find line
  EXPECT_EQ(m->list.found().selection(), 1);
  click(5, 2, term::MouseButton::kWheelUp);
  EXPECT_EQ(m->list.found().selection(), 0);
}

}  // namespace
}  // namespace nemta::tui::testing
