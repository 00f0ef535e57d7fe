// Drafts: whatever is being written in a chat, and the reply, stay with the
// chat when it is left in any way, and come back when it is opened again.
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

using V = std::vector<std::string>;

class Drafting : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    begin();
  }
  // The screen as it is at start, with these drafts from an earlier run.
  void begin(Drafts kept = {}) {
    start(std::move(kept));
    hooks.saveDrafts = [this](const Drafts& d) { saves.push_back(d); };
    size(100, 30);
    Chat oleg = chat("b", "Олег");
    oleg.Draft = "Завтра созвонимся?";
    list({chat("a", "Аня"), oleg, chat("c", "Мама")});
  }
  void typeIn(const std::string& text) { update(term::KeyMsg{"[" + text + "]", true}); }
  std::string listRowOf(const std::string& title) {
    const auto lines = screen();
    for (std::size_t y = 0; y + 1 < lines.size(); ++y) {
      if (lines[y].find(title) != std::string::npos)
        return lines[y + 1].substr(0, lines[y + 1].find("│"));
    }
    return {};
  }

  std::vector<Drafts> saves;
};

TEST_F(Drafting, TextAndReplyComeBackWhicheverWayTheChatWasLeft) {
  struct Way {
    std::string name;
    std::function<void()> leave;
    bool replyStays;  // Esc drops the reply before it leaves
  };
  const std::vector<Way> ways = {
      // (What a key does, and then the update's end hands the drafts over.)
      {"another chat by key", [&] { m->openChat("c"), size(100, 30); }, true},
      {"another chat by mouse", [&] { click(5, 5); }, true},  // on Мама's row
      {"Esc twice", [&] { key("esc"), key("esc"); }, false},
      {"the single pane's Esc twice",
       [&] {
         size(60, 30);
         key("esc"), key("esc");
         size(100, 30);
       },
       false},
  };
  for (const auto& [way, leave, replyStays] : ways) {
    m->openChat("a");
    page("a", {message("m1", "u_anya", kNow - 60, "Во сколько?")});
    key("tab");
    key("r");
    typeIn("Давай в семь");
    leave();
    ASSERT_TRUE(m->drafts().contains("a")) << way;
    EXPECT_EQ(m->drafts().at("a").Text, "Давай в семь") << way;
    EXPECT_EQ(m->drafts().at("a").Reply.has_value(), replyStays) << way;
    EXPECT_EQ(saves.back(), m->drafts()) << way;
    EXPECT_NE(listRowOf("Аня").find("Черновик: Давай в семь"), std::string::npos) << way;

    m->openChat("c");
    m->openChat("a");
    EXPECT_EQ(m->conv.field().value(), "Давай в семь") << way;
    EXPECT_EQ(m->conv.replyTo().has_value(), replyStays) << way;
    if (replyStays) {
      EXPECT_EQ(m->conv.replyTo()->ID, "m1") << way;
    }
    m->conv.field().setValue("");
    m->conv.cancelReply();
    m->openChat("c");
    EXPECT_FALSE(m->drafts().contains("a")) << way;
  }
}

// A stop waits for the writes, since a stopped job is often never
// continued: the draft is handed over first, then the writes are finished.
TEST_F(Drafting, AStopFinishesTheWritesAfterHandingTheDraftOver) {
  std::vector<std::string> calls;
  hooks.saveDrafts = [&](const Drafts& d) {
    calls.push_back("save " + (d.contains("a") ? d.at("a").Text : std::string()));
  };
  hooks.finishWrites = [&] { calls.push_back("finish"); };
  m->openChat("a");
  typeIn("на потом");
  EXPECT_EQ(labels(update(term::SuspendMsg{})), V{"suspend"});
  EXPECT_EQ(calls, (V{"save на потом", "finish"}));
}

TEST_F(Drafting, TheServiceDraftOnlyWithoutOurOwn) {
  m->openChat("b");
  EXPECT_EQ(m->conv.field().value(), "Завтра созвонимся?");
  m->conv.field().setValue("");
  m->openChat("a");  // emptied: the service's draft no longer shows
  EXPECT_EQ(listRowOf("Олег").find("Черновик"), std::string::npos);
  m->openChat("b");
  EXPECT_EQ(m->conv.field().value(), "");
  typeIn("Лучше послезавтра");
  m->openChat("a");
  EXPECT_NE(listRowOf("Олег").find("Черновик: Лучше послезавтра"), std::string::npos);
  // Nor does the last chat's text move into a chat the list does not know.
  typeIn("для Ани");
  m->openChat("x");
  EXPECT_EQ(m->conv.field().value(), "");
}

TEST_F(Drafting, SentClearsTheDraftFailedKeepsIt) {
  m->openChat("a");
  typeIn("привет");
  m->openChat("c");
  m->openChat("a");
  EXPECT_EQ(labels(key("enter")), V{"send:a|привет|"});
  EXPECT_FALSE(m->drafts().contains("a"));
  EXPECT_EQ(listRowOf("Аня").find("Черновик"), std::string::npos);
  update(sentMsg{std::nullopt, "a", {"привет", std::nullopt}, 1});
  EXPECT_FALSE(m->drafts().contains("a"));

  // Failed after the user went elsewhere: the chat's draft.
  typeIn("второе");
  key("enter");
  m->openChat("c");
  update(sentMsg{Error("нет сети"), "a", {"второе", std::nullopt}, 2});
  EXPECT_EQ(m->drafts().at("a").Text, "второе");
  EXPECT_EQ(m->status.text, "⚠ не отправлено: нет сети");
  // A draft written since keeps its place after the failed text.
  m->openChat("a");
  m->conv.field().setValue("третье");
  key("enter");
  m->conv.field().setValue("новое");
  m->openChat("c");
  update(sentMsg{Error("нет сети"), "a", {"третье", std::nullopt}, 3});
  EXPECT_EQ(m->drafts().at("a").Text, "третье\nновое");
}

TEST_F(Drafting, TakenDraftsShowInTheList) {
  begin({{"a", {"из прошлого раза", std::nullopt}}});
  EXPECT_NE(listRowOf("Аня").find("Черновик: из прошлого раза"), std::string::npos);
  m->openChat("a");
  EXPECT_EQ(m->conv.field().value(), "из прошлого раза");
  EXPECT_TRUE(saves.empty());  // nothing changed yet
}

// Ours over the service's, in one place: what a row shows, what opening
// puts into the field, and when the file is to be written.
TEST(DraftBookRules, OursOverTheServices) {
  DraftBook book;
  Message quoted;
  quoted.ID = "m1";
  EXPECT_EQ(book.shown("a", "с сайта"), "с сайта");
  EXPECT_EQ(book.forField("a", "с сайта"), (Draft{"с сайта", std::nullopt}));

  EXPECT_FALSE(book.set("a", {}, "")) << "nothing to hide: nothing kept";
  EXPECT_TRUE(book.set("a", {"наш", quoted}, "с сайта"));
  EXPECT_FALSE(book.set("a", {"наш", quoted}, "с сайта")) << "the same again is no change";
  EXPECT_EQ(book.shown("a", "с сайта"), "наш");
  EXPECT_EQ(book.forField("a", "с сайта"), (Draft{"наш", quoted}));

  // An empty one of ours hides the service's; with none there it goes.
  EXPECT_TRUE(book.set("a", {}, "с сайта"));
  EXPECT_EQ(book.shown("a", "с сайта"), "");
  EXPECT_EQ(book.forField("a", "с сайта"), Draft{});
  EXPECT_TRUE(book.set("a", {}, ""));
  EXPECT_EQ(book.ownOf("a"), nullptr);
  EXPECT_EQ(book.shown("a", ""), "");

  const std::uint64_t before = book.version();
  book.take({{"b", {"из файла", std::nullopt}}});
  EXPECT_GT(book.version(), before);
  EXPECT_EQ(book.shown("b", "с сайта"), "из файла");
  EXPECT_EQ(book.own().size(), 1u);
}

}  // namespace
}  // namespace nemta::tui::testing
