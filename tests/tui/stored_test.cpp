// The screen begun from the stored copy: drawn before the service answers,
// nothing asked or sent until it has said who is signed in, a chat's stored
// page drawn while the service's is on its way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

class StoredCopy : public Screen {
 protected:
  void begin(bool awaiting, std::int64_t unread = 0) {
    m->showCopy(PackedChats({chat("c_anya", "Аня", unread), chat("c_mama", "Мама")}), awaiting);
    size(100, 30);
  }
  std::shared_ptr<MessagesResp> stored(std::vector<Message> msgs) {
    auto p = std::make_shared<MessagesResp>();
    p->Chat.ID = "c_anya";
    p->Chat.Title = "Аня";
    p->Chat.CanSend = true;
    p->Messages = std::move(msgs);
    return p;
  }
};

TEST_F(StoredCopy, TheCopyIsMarkedAndTheFirstLiveListNotifiesNothing) {
  begin(false);
  EXPECT_NE(screen()[0].find("без сокета · копия"), std::string::npos) << screen()[0];
  EXPECT_NE(screen()[1].find("Аня"), std::string::npos);
  // Unread counts risen since the copy was stored are no news of this run.
  list({chat("c_anya", "Аня", 4), chat("c_mama", "Мама")});
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(screen()[0].find("копия"), std::string::npos) << screen()[0];
  list({chat("c_anya", "Аня", 5), chat("c_mama", "Мама")});
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(StoredCopy, NothingIsAskedOrSentUntilTheServiceSaysWhoIsSignedIn) {
  begin(true);
  EXPECT_THAT(labels(m->Init()), Not(Contains("loadChats")));
  Cmd opened = key("enter");
  EXPECT_THAT(labels(opened), Contains("loadStored:c_anya"));
  EXPECT_THAT(labels(opened), Not(Contains("loadMsgs:c_anya")));
  update(term::KeyMsg{"[не уйдёт]", true});
  EXPECT_THAT(labels(key("enter")), Not(Contains("send:c_anya|не уйдёт|")));
  EXPECT_EQ(m->status.text, "Нет связи — сообщение не отправлено, текст остался в поле");
  EXPECT_EQ(m->conv.draft().Text, "не уйдёт");

  // No answer: said, and back whenever another word has had its time.
  const Cmd refused = key("enter");
  update(meMsg{std::nullopt, Error::tagged("нет связи с сервисом", errNoAnswer())});
  EXPECT_EQ(m->status.text, "Нет связи — сообщение не отправлено, текст остался в поле");
  update(*outcome(refused));  // its time is up
  EXPECT_EQ(m->status.text, StatusLine::kOffline);
  // The answer: what was asked meanwhile goes, and so does the text.
  Me me;
  me.User = m->session.me.User;
  me.WSToken = "t";
  const std::vector<std::string> live = labels(update(meMsg{me, std::nullopt}));
  EXPECT_THAT(live, Contains("loadChats"));
  EXPECT_THAT(live, Contains("loadMsgs:c_anya"));
  EXPECT_EQ(m->status.text, "");
  EXPECT_THAT(labels(key("enter")), Contains("send:c_anya|не уйдёт|"));
}

TEST_F(StoredCopy, ARefusedSessionEndsTheRun) {
  begin(true);
  EXPECT_THAT(labels(update(meMsg{std::nullopt, errNeedLogin()})), Contains("quit"));
  EXPECT_TRUE(m->session.authLost);
}

TEST_F(StoredCopy, TheStoredPageIsDrawnAndTheLivePageMergesIn) {
  begin(false);
  key("enter");
  const std::uint64_t visit = m->conv.visit();
  update(storedMsg{"c_anya", visit,
                   stored({message("m1", "u_anya", kNow - 100, "сохранённое раз"),
                           message("m2", "u_anya", kNow - 50, "сохранённое два")})});
  std::string shown;
  for (const std::string& l : screen())
    shown += l + "\n";
  EXPECT_NE(shown.find("сохранённое два"), std::string::npos) << shown;
  page("c_anya", {message("m2", "u_anya", kNow - 50, "исправлено"),
                  message("m3", "u_anya", kNow - 10, "новое")});
  ASSERT_EQ(m->conv.messages().size(), 3u);
  EXPECT_EQ(m->conv.messages()[0].Text, "сохранённое раз");
  EXPECT_EQ(m->conv.messages()[1].Text, "исправлено");
  // A stored page late for its visit draws nothing over the service's.
  update(storedMsg{"c_anya", visit, stored({message("m9", "u_anya", kNow, "старое")})});
  EXPECT_EQ(m->conv.messages().size(), 3u);
  key("esc");
  key("down");
  key("enter");
  update(storedMsg{"c_anya", visit, stored({message("m9", "u_anya", kNow, "старое")})});
  EXPECT_TRUE(m->conv.messages().empty());
}

}  // namespace
}  // namespace nemta::tui::testing
