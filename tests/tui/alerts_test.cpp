// What reaches the user outside the screen: mentions, the one decision, the
// quiet periods; and on the screen, the keys that set them and their marks.
#include "tui/alerts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

TEST(NamesMe, TheHandleWholeAndInAGroupTheName) {
  const struct {
    std::string_view text;
    bool group;
    bool named;
  } cases[] = {
      {"@vanya привет", false, true},   // at the start
      {"привет, @vanya", false, true},  // at the end
      {"привет @VaNyA!", false, true},  // case, punctuation after
      {"(@vanya)", false, true},        // brackets around
      {"@vanyapetrov", false, false},   // another, longer handle
      {"@vanya_2", false, false},       // nor with an underscore on
      {"mail@vanya", false, false},     // inside a word
      {"vanya", false, false},          // no @
      {"@", false, false},              // @ alone
      {"", false, false},
      {"Ваня Петров, глянь", true, true},    // the name, in a group
      {"ваня петров", true, true},           // any case
      {"Ваня Петров, глянь", false, false},  // not outside a group
      {"Ваня Петровых", true, false},        // a name that is the start of another
      {"Иван Ваня Петров!", true, true},
      {"Ваня", true, false},        // part of the name is not the name
      {"Ваня Пётров", true, true},  // ё as е
  };
  for (const auto& c : cases)
    EXPECT_EQ(namesMe(c.text, "vanya", "Ваня Петров", c.group), c.named) << c.text;
  // Without a handle, no text names it.
  EXPECT_FALSE(namesMe("@ привет", "", "Ваня", false));
  EXPECT_FALSE(namesMe("привет", "vanya", "", true));
}

TEST(Decide, LevelMutedSettingQuietMentionAndReading) {
  using L = NotifyLevel;
  const Alert both{true, true};
  const Alert none{};
  const struct {
    const char* name;
    AlertFacts facts;
    Alert want;
  } cases[] = {
      {"a chat at all", {.set = L::kAll}, both},
      {"no level set: all", {}, both},
      {"muted by the service, no level set", {.muted = true}, none},
      {"muted, a mention, no level set", {.muted = true, .mention = true}, none},
      {"muted, set to all here", {.set = L::kAll, .muted = true}, both},
      {"muted, set to mentions, a mention",
       {.set = L::kMentions, .muted = true, .mention = true},
       both},
      {"muted, set to mentions, no mention", {.set = L::kMentions, .muted = true}, none},
      {"mentions, a mention", {.set = L::kMentions, .mention = true}, both},
      {"mentions, no mention", {.set = L::kMentions}, none},
      {"none, a mention", {.set = L::kNone, .mention = true}, none},
      {"none", {.set = L::kNone}, none},
      {"notifications off", {.notifyOn = false}, none},
      {"off, a mention", {.set = L::kMentions, .notifyOn = false, .mention = true}, none},
      {"quiet", {.quiet = true}, none},
      {"quiet, a mention", {.set = L::kMentions, .quiet = true, .mention = true}, none},
      {"the chat being read", {.reading = true}, none},
      {"being read, a mention", {.mention = true, .reading = true}, none},
      {"a call", {.call = true}, {true, false}},
      {"a call in a chat at none", {.call = true, .set = L::kNone}, {true, false}},
      {"a call, quiet", {.call = true, .quiet = true}, none},
      {"a call, off", {.call = true, .notifyOn = false}, none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide(c.facts), c.want) << c.name;
}

TEST(Quiet, AnHourThenNineThenNoneAcrossMidnight) {
  nemta::testing::useMoscowTime();
  // 2026-12-15 in Moscow: 12:00 is kNow; 23:30 and 08:00 around it.
  const std::int64_t noon = kNow;
  const std::int64_t lateEvening = kNow + 11 * 3600 + 1800;  // 23:30
  const std::int64_t earlyMorning = kNow - 4 * 3600 - 1800;  // 07:30
  const std::int64_t nineToday = kNow - 3 * 3600;
  const std::int64_t nineTomorrow = nineToday + kDay;
  EXPECT_EQ(nextNine(earlyMorning), nineToday);
  EXPECT_EQ(nextNine(nineToday), nineTomorrow);  // 9:00 itself: the next one
  EXPECT_EQ(nextNine(noon), nineTomorrow);
  EXPECT_EQ(nextNine(lateEvening), nineTomorrow);
  // The cycle: an hour (past midnight at 23:30), then 9:00, then none.
  EXPECT_EQ(nextQuiet(lateEvening, 0), lateEvening + 3600);
  EXPECT_EQ(nextQuiet(lateEvening, lateEvening + 3600), nineTomorrow);
  EXPECT_EQ(nextQuiet(lateEvening, nineTomorrow), 0);
  EXPECT_EQ(nextQuiet(earlyMorning, 0), earlyMorning + 3600);
  EXPECT_EQ(nextQuiet(earlyMorning, earlyMorning + 3600), nineToday);
  // At 8:00 the hour ends at 9:00 itself: the next step is none.
  EXPECT_EQ(nextQuiet(nineToday - 3600, nineToday), 0);
  // A period that is over counts as none.
  EXPECT_EQ(nextQuiet(noon, noon - 1), noon + 3600);
}

class Notices : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    size(100, 20);
    list({group("c_team", "Команда", 0), chat("c_anya", "Аня"), muted("c_news", "Новости")});
  }
  static Chat group(std::string id, std::string title, std::int64_t unread,
                    std::string preview = "привет") {
    Chat c = chat(std::move(id), std::move(title), unread);
    c.IsGroup = true;
    c.Kind = "group";
    c.Preview = std::move(preview);
    return c;
  }
  static Chat muted(std::string id, std::string title, std::int64_t unread = 0) {
    Chat c = chat(std::move(id), std::move(title), unread);
    c.Muted = true;
    return c;
  }
  std::string row(const std::string& title) {
    for (const std::string& l : screen()) {
      if (l.find(title) != std::string::npos) return l.substr(0, l.find("│"));
    }
    return {};
  }
  // The line under the one with `title`: the preview and the badge.
  std::string rowBelow(const std::string& title) {
    const std::vector<std::string> lines = screen();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].find(title) != std::string::npos)
        return lines[i + 1].substr(0, lines[i + 1].find("│"));
    }
    return {};
  }
};

TEST_F(Notices, MCyclesTheSelectedChatsLevelAndItIsSavedAndMarked) {
  EXPECT_EQ(m->list.selected()->ID, "c_team");
  key("m");
  EXPECT_EQ(m->status.text, "Уведомления чата: только упоминания");
  EXPECT_NE(row("Команда").find("Команда @"), std::string::npos) << row("Команда");
  key("m");
  EXPECT_EQ(m->status.text, "Уведомления чата: выключены");
  EXPECT_NE(row("Команда").find("Команда 🔕"), std::string::npos) << row("Команда");
  key("ь");  // m's place on the Russian layout
  EXPECT_EQ(m->status.text, "Уведомления чата: все");
  ASSERT_EQ(levelsSaved.size(), 3u);
  EXPECT_EQ(levelsSaved.back(), (Levels{{"c_team", NotifyLevel::kAll}}));
  // A muted chat starts at none; a level set here wins, and its badge
  // stays the service's muted one.
  key("G");
  EXPECT_NE(row("Новости").find("Новости 🔕"), std::string::npos);
  key("m");
  EXPECT_EQ(m->status.text, "Уведомления чата: все");
  EXPECT_EQ(row("Новости").find("🔕"), std::string::npos) << row("Новости");
  list({group("c_team", "Команда", 0), chat("c_anya", "Аня"), muted("c_news", "Новости", 2)});
  EXPECT_EQ(notes.size(), 1u);  // set to all here: it notifies
}

TEST_F(Notices, AGroupAtMentionsNotifiesOnlyAMentionAndMarksIt) {
  key("m");  // Команда: mentions only
  list({group("c_team", "Команда", 1, "обед в час"), chat("c_anya", "Аня"), muted("c_news", "Н")});
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(rowBelow("Команда").find("@"), std::string::npos);
  const std::vector<std::string> rang =
      labels(list({group("c_team", "Команда", 2, "Ваня Петров, глянь отчёт"), chat("c_anya", "Аня"),
                   muted("c_news", "Н")}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].first, "Команда — упоминание");
  EXPECT_EQ(notes[0].second, "Ваня Петров, глянь отчёт");
  EXPECT_THAT(rang, Contains("bell"));
  EXPECT_NE(rowBelow("Команда").find("@ 2"), std::string::npos) << rowBelow("Команда");
  // Read, the mark goes with the count.
  list({group("c_team", "Команда", 0, "Ваня Петров, глянь отчёт"), chat("c_anya", "Аня"),
        muted("c_news", "Н")});
  EXPECT_EQ(rowBelow("Команда").find("@"), std::string::npos);
}

TEST_F(Notices, AMentionInTheOpenChatsPageCountsAtItsNextRise) {
  key("m");  // Команда: mentions only
  key("enter");
  auto head = ChatHead();
  head.ID = "c_team";
  head.Title = "Команда";
  head.CanSend = true;
  head.IsGroup = true;
  page("c_team", {message("m1", "u_anya", kNow - 60, "привет")}, head);
  m->focusOn(Focus::kList);  // open, but not being read
  page("c_team",
       {message("m1", "u_anya", kNow - 60, "привет"),
        message("m2", "u_anya", kNow - 30, "@vanya посмотри"),
        message("m3", "u_anya", kNow - 10, "и ещё")},
       head);
  list({group("c_team", "Команда", 2, "и ещё"), chat("c_anya", "Аня"), muted("c_news", "Н")});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].first, "Команда — упоминание");
}

TEST_F(Notices, QuietSilencesEverythingAndEndsByItself) {
  key("N");
  EXPECT_EQ(m->session.quietUntil, kNow + 3600);
  EXPECT_EQ(quietSaved.back(), kNow + 3600);
  EXPECT_EQ(m->status.text, "🔕 Тишина до 13:00");
  EXPECT_NE(screen()[0].find("🔕 до 13:00"), std::string::npos) << screen()[0];
  const std::vector<std::string> quiet =
      labels(list({group("c_team", "Команда", 3, "@vanya срочно"), chat("c_anya", "Аня", 1),
                   muted("c_news", "Н")}));
  EXPECT_TRUE(notes.empty());
  EXPECT_THAT(quiet, Not(Contains("bell")));
  update(wsEventMsg{{"call", "", "", ""}});
  EXPECT_TRUE(notes.empty());

  key("N");
  EXPECT_EQ(m->session.quietUntil, nextNine(kNow));
  EXPECT_NE(screen()[0].find("🔕 до 09:00"), std::string::npos) << screen()[0];
  key("N");
  EXPECT_EQ(m->session.quietUntil, 0);
  EXPECT_EQ(m->status.text, "Уведомления снова со звуком");
  EXPECT_NE(screen()[0].find("🔔"), std::string::npos);

  // Its end: back by itself, and what came meanwhile is not replayed.
  Cmd timer;
  for (const Cmd& c : members(key("N"))) {
    const auto* t = std::get_if<Cmd::Tick>(&c.kind());
    if (t != nullptr && std::holds_alternative<quietEndMsg>(t->make({}))) timer = c;
  }
  list({group("c_team", "Команда", 4), chat("c_anya", "Аня", 2), muted("c_news", "Н")});
  m->session.now = [] { return kNow + 3600; };
  update(*outcome(timer));
  EXPECT_EQ(m->session.quietUntil, 0);
  EXPECT_EQ(quietSaved.back(), 0);
  EXPECT_NE(screen()[0].find("🔔"), std::string::npos) << screen()[0];
  EXPECT_TRUE(notes.empty());
  list({group("c_team", "Команда", 4), chat("c_anya", "Аня", 3), muted("c_news", "Н")});
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(Notices, NOnEndsAQuietPeriodAndARestoredOneIsTimed) {
  key("N");
  key("n");  // off
  EXPECT_NE(m->session.quietUntil, 0);
  key("n");  // on again: not quiet any more
  EXPECT_EQ(m->session.quietUntil, 0);
  EXPECT_EQ(quietSaved.back(), 0);
  // Restored at start: timed while it lasts, dropped once it is over.
  m->session.quietUntil = kNow + 600;
  std::vector<std::string> init = labels(m->Init());
  EXPECT_THAT(init, Contains("timer"));
  m->session.quietUntil = kNow - 1;
  m->Init();
  EXPECT_EQ(m->session.quietUntil, 0);
}

}  // namespace
}  // namespace nemta::tui::testing
