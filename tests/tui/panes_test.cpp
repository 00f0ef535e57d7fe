// The panes on their own: what each act of their tables does to the pane,
// and the outcome it gives the screen for what spans the panes.
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

class Panes : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    size(100, 30);
    list({chat("a", "Аня"), chat("b", "Олег", 2)});
  }
  // The chat's latest page; `more`: the service has older ones.
  void openWith(std::vector<Message> msgs, bool more = false) {
    m->openChat("a");
    auto resp = std::make_shared<MessagesResp>();
    resp->Chat.ID = "a";
    resp->Chat.Title = "Аня";
    resp->Chat.CanSend = true;
    resp->Messages = std::move(msgs);
    resp->HasMore = more;
    update(msgsMsg{"a", resp, std::nullopt, 0, std::numeric_limits<std::uint64_t>::max()});
  }
};

TEST_F(Panes, TheListsActsChangeItAndGiveTheRestBack) {
  ChatListPane& l = m->list;
  EXPECT_EQ(l.act(Act::kNextChat), Outcomes{});
  EXPECT_EQ(l.selection(), 1);
  EXPECT_EQ(l.act(Act::kOpenChat), (Outcomes{Open{"b"}}));
  // The screen's own acts, bound in the list's table, come back whole.
  for (const Act a : {Act::kToggleNotify, Act::kRefresh, Act::kQuit, Act::kNextUnread}) {
    EXPECT_EQ(l.act(a), (Outcomes{Pass{a}}));
  }
  // The search line: any old status goes, and what it finds opens.
  EXPECT_EQ(l.act(Act::kStartSearch), (Outcomes{Drop{}}));
  EXPECT_TRUE(l.searching());
  l.type(term::KeyMsg("[Аня]", true));
  EXPECT_EQ(l.act(Act::kOpenFromSearch), (Outcomes{Open{"a"}}));
  EXPECT_FALSE(l.searching());
  EXPECT_TRUE(l.searchShown());  // kept, filtering the list
  EXPECT_EQ(l.act(Act::kClearKeptSearch), Outcomes{});
  EXPECT_FALSE(l.searchShown());
  // Unread after the selected one, wrapping; none where nothing is.
  EXPECT_EQ(l.selectNextUnread(""), std::optional<std::string>("b"));
  m->list.markRead("b");
  EXPECT_EQ(l.selectNextUnread(""), std::nullopt);
}

TEST_F(Panes, TheConversationsActsGiveOutcomes) {
  openWith({message("m1", "u_anya", kNow - 60, "см. https://a.example/x"),
            message("m2", "u_anya", kNow - 30, "ещё")});
  ConversationPane& c = m->conv;
  c.field().setValue("  привет  ");
  EXPECT_EQ(c.act(Act::kSend), (Outcomes{Sent{{"привет", std::nullopt}}}));
  EXPECT_EQ(c.field().value(), "");
  EXPECT_EQ(c.act(Act::kSend), Outcomes{});  // nothing to send

  // Esc drops the reply first, then the chat is left.
  c.takeKeys(ConversationPane::Keys::kMessages);
  EXPECT_EQ(c.act(Act::kReply), Outcomes{});
  EXPECT_EQ(c.keysAt(), ConversationPane::Keys::kField);
  ASSERT_TRUE(c.replyTo());
  EXPECT_EQ(c.act(Act::kLeaveField), Outcomes{});
  EXPECT_FALSE(c.replyTo());
  EXPECT_EQ(c.act(Act::kLeaveField), (Outcomes{Close{}}));

  // What goes beyond the screen is an effect, as the pane made it.
  c.takeKeys(ConversationPane::Keys::kMessages);
  c.act(Act::kPreviousMessage);
  EXPECT_EQ(c.selected()->ID, "m1");
  EXPECT_EQ(c.act(Act::kOpenLink),
            (Outcomes{Ask{OpenLink{"https://a.example/x"}}, Say{"Открываю ссылку"}}));
  EXPECT_EQ(c.act(Act::kCopy), (Outcomes{Say{"Текст: см. https://a.example/x"},
                                         Ask{CopyText{"см. https://a.example/x"}}}));
  c.field().setValue("в редактор");
  c.takeKeys(ConversationPane::Keys::kField);
  EXPECT_EQ(c.act(Act::kOpenEditor), (Outcomes{Ask{OpenEditor{"a", "в редактор"}}}));
  // Ctrl+X waits for one key, whatever it is.
  EXPECT_EQ(c.act(Act::kStartCtrlX), Outcomes{});
  EXPECT_EQ(c.keysAt(), ConversationPane::Keys::kAfterCtrlX);
  EXPECT_EQ(c.act(Act::kDropKey), Outcomes{});
  EXPECT_EQ(c.keysAt(), ConversationPane::Keys::kField);
}

// Finding that runs out of loaded messages holds its status and asks for
// the page before; the page that comes goes on with the search.
TEST_F(Panes, FindingAsksForOlderPagesAndGoesOnWhenOneComes) {
  std::vector<Message> msgs;
  for (int i = 0; i < 60; ++i)
    msgs.push_back(message("m" + std::to_string(i), "u_anya", kNow - 600 + i, "текст"));
  openWith(msgs, true);
  ConversationPane& c = m->conv;
  EXPECT_EQ(c.act(Act::kStartFind), Outcomes{});
  EXPECT_EQ(c.keysAt(), ConversationPane::Keys::kFinding);
  c.type(term::KeyMsg("[давно]", true));
  const Outcomes asked = c.act(Act::kRunFind);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (Outcome{Hold{"Ищу в истории…"}}));
  EXPECT_EQ(asked[1], (Outcome{Ask{LoadOlder{"a", c.visit(), "m0"}}}));
  EXPECT_TRUE(c.awaitsOlder("a", c.visit()));
  EXPECT_FALSE(c.awaitsOlder("a", c.visit() + 1));  // another visit's answer

  auto older = std::make_shared<MessagesResp>();
  older->Messages = {message("o1", "u_anya", kNow - 900, "давно это было")};
  const Outcomes found = c.olderCame(older, kNow);
  EXPECT_EQ(found, (Outcomes{Drop{"Ищу в истории…"}}));
  EXPECT_EQ(c.selected()->ID, "o1");
  EXPECT_EQ(c.keysAt(), ConversationPane::Keys::kMessages);
}

}  // namespace
}  // namespace nemta::tui::testing
