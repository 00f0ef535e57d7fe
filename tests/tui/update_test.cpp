// Update: chat lists and their notifications, pages, events and timers.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

using V = std::vector<std::string>;

TEST_F(Screen, InitLoadsChatsAndStartsThePoll) {
  EXPECT_EQ(labels(m->Init()), (V{"loadChats", "pollTick"}));
}

TEST_F(Screen, UnreadNotificationRule) {
  struct Case {
    const char* name;
    std::function<void(model&)> setup;
    std::vector<Chat> second;
    int notes;
  };
  auto withPreview = [](Chat c, std::string p) {
    c.Preview = std::move(p);
    return c;
  };
  auto muted = [](Chat c) {
    c.Muted = true;
    return c;
  };
  const Case cases[] = {
      {"grown count", nullptr, {chat("a", "A", 2), chat("b", "B", 0)}, 1},
      {"same count", nullptr, {chat("a", "A", 1), chat("b", "B", 0)}, 0},
      {"new chat with unread", nullptr, {chat("a", "A", 1), chat("b", "B"), chat("c", "C", 1)}, 1},
      {"muted", nullptr, {muted(chat("a", "A", 5)), chat("b", "B")}, 0},
      {"notify off",
       [](model& s) { s.session.notify = false; },
       {chat("a", "A", 5), chat("b", "B")},
       0},
      {"open chat, field",
       [](model& s) {
         s.conv.open("a", nullptr);
         s.focusOn(Focus::kField);
       },
       {chat("a", "A", 5), chat("b", "B")},
       0},
      {"open chat, selection",
       [](model& s) {
         s.conv.open("a", nullptr);
         s.focusOn(Focus::kMessages);
       },
       {chat("a", "A", 5), chat("b", "B")},
       0},
      {"open chat, list focused",
       [](model& s) {
         s.conv.open("a", nullptr);
         s.focusOn(Focus::kList);
       },
       {chat("a", "A", 5), chat("b", "B")},
       1},
      {"three chats",
       nullptr,
       {chat("a", "A", 2), chat("b", "B", 1), chat("c", "C", 1), chat("d", "D")},
       3},
      // Read here, then left: the service's count, not yet cleared, is a rise.
      {"read here, same list again",
       [](model& s) {
         s.list.markRead("a");
         s.focusOn(Focus::kList);
       },
       {chat("a", "A", 1), chat("b", "B", 0)},
       1},
      {"read here, another chat changed",
       [](model& s) { s.list.markRead("a"); },
       {chat("a", "A", 1), chat("b", "B", 1)},
       2},
      {"order changed only", nullptr, {chat("b", "B", 0), chat("a", "A", 1)}, 0},
      {"one left, one came", nullptr, {chat("c", "C", 1), chat("a", "A", 1)}, 1},
      {"empty preview", nullptr, {withPreview(chat("a", "A", 2), ""), chat("b", "B")}, 1},
  };
  // Lists read against the one before and lists taken whole notify alike.
  for (const bool whole : {false, true})
    for (const auto& c : cases) {
      SetUp();
      wholeLists = whole;
      notes.clear();
      // The first list is silent, whatever it holds.
      EXPECT_EQ(labels(list({chat("a", "A", 1), chat("b", "B", 0)})), V{}) << c.name;
      EXPECT_TRUE(notes.empty()) << c.name;
      if (c.setup) c.setup(*m);
      const Cmd cmd = list(c.second);
      EXPECT_EQ(static_cast<int>(notes.size()), c.notes) << c.name << (whole ? ", whole" : "");
      V want(static_cast<std::size_t>(c.notes), "bell");
      // A chat being read is marked read instead.
      if (m->reading("a")) want = {"markRead:a", "readDue:a"};
      EXPECT_EQ(labels(cmd), want) << c.name << (whole ? ", whole" : "");
    }
  // The preview is the body, or the stand-in text when it is empty.
  EXPECT_EQ(notes.back(), (std::pair<std::string, std::string>{"A", "Новое сообщение"}));
}

TEST_F(Screen, CountsAreRecordedWhileSilent) {
  list({chat("a", "A", 1)});
  m->session.notify = false;
  list({chat("a", "A", 4)});
  m->session.notify = true;
  list({chat("a", "A", 4)});  // no replay of the rise seen while off
  EXPECT_TRUE(notes.empty());
  list({chat("a", "A", 5)});
  EXPECT_EQ(notes.size(), 1u);
}

// A chat that leaves the list keeps the count it had: it notifies again only
// when it comes back with more.
TEST_F(Screen, CountsOfChatsThatLeaveAreKept) {
  for (const bool whole : {false, true}) {
    SetUp();
    wholeLists = whole;
    notes.clear();
    list({chat("a", "A", 1), chat("b", "B", 0)});
    list({chat("b", "B", 0)});
    list({chat("a", "A", 1), chat("b", "B", 0)});
    EXPECT_TRUE(notes.empty());
    list({chat("b", "B", 0)});
    list({chat("b", "B", 0), chat("a", "A", 2)});
    EXPECT_EQ(notes.size(), 1u);
    list({chat("c", "C", 0)});  // both leave at once, then come back
    list({chat("a", "A", 2), chat("b", "B", 1), chat("c", "C", 0)});
    EXPECT_EQ(notes.size(), 2u);
  }
}

// The list's drawing is kept between frames: every change, the focus and
// the passing of time still show at once.
TEST_F(Screen, KeptListDrawingFollowsEveryChange) {
  size(100, 30);
  Chat old = chat("b", "B", 0);
  old.LastTS = kNow - 6 * 24 * 3600 + 30;  // a weekday, for 30 more seconds
  list({chat("a", "A", 3), old});
  DraftBook book;
  const auto view = [&](bool focused, std::int64_t at) {
    Canvas canvas(100, 30);
    m->list.draw(canvas, focused, at, book);
    return canvas.render();
  };
  const std::string first = view(true, kNow);
  EXPECT_EQ(view(true, kNow), first);
  EXPECT_NE(view(true, kNow + 31), first);  // now a date
  EXPECT_EQ(view(true, kNow), first);
  EXPECT_NE(view(false, kNow), first);  // the focus bar
  EXPECT_EQ(view(true, kNow), first);
  EXPECT_TRUE(m->list.markRead("a"));
  const std::string read = view(true, kNow);
  EXPECT_NE(read, first);  // the badge is gone
  ASSERT_TRUE(book.set("b", {"черновик", std::nullopt}, ""));
  const std::string drafted = view(true, kNow);
  EXPECT_NE(drafted, read);  // the row's draft
  m->list.moveBy(1);
  EXPECT_NE(view(true, kNow), drafted);
}

TEST_F(Screen, SelectionFollowsTheChatAcrossLists) {
  list({chat("a", "A"), chat("b", "B"), chat("c", "C")});
  m->list.select(1);  // B
  list({chat("c", "C"), chat("a", "A"), chat("b", "B")});
  EXPECT_EQ(m->list.selection(), 2);
  list({chat("a", "A")});  // B gone: the number stays, clamped
  EXPECT_EQ(m->list.selection(), 0);
}

TEST_F(Screen, ListErrors) {
  list({chat("a", "A")});
  const Cmd cmd = update(chatsMsg{{}, Error("нет связи с nemta.ru")});
  EXPECT_EQ(m->status.text, "⚠ нет связи с nemta.ru");
  EXPECT_EQ(labels(cmd), V{"statusClear:1"});
  EXPECT_EQ(m->list.size(), 1u);

  EXPECT_EQ(labels(update(chatsMsg{{}, Error("x: %w", errNeedLogin())})), V{"quit"});
  EXPECT_TRUE(m->session.authLost);
}

TEST_F(Screen, PagesForAnotherChatAreDropped) {
  size(100, 30);
  list({chat("a", "A", 3), chat("b", "B")});
  m->openChat("a");
  m->openChat("b");
  EXPECT_EQ(labels(page("a", {message("m1", "u_anya", kNow, "x")})), V{});
  EXPECT_TRUE(m->conv.messages().empty());
  EXPECT_EQ(labels(update(msgsMsg{"a", nullptr, errNeedLogin()})), V{});
  EXPECT_FALSE(m->session.authLost);
}

TEST_F(Screen, PageMarksReadOnlyWhenTheEntryHasUnread) {
  size(100, 30);
  list({chat("a", "A", 3), chat("b", "B", 0)});
  m->openChat("a");
  EXPECT_EQ(labels(page("a", {message("m1", "u_anya", kNow, "x")})),
            (V{"markRead:a", "readDue:a"}));
  EXPECT_EQ(m->list.byID("a")->Unread, 0);
  EXPECT_EQ(labels(page("a", {message("m1", "u_anya", kNow, "x")})), V{});
  m->openChat("b");
  EXPECT_EQ(labels(page("b", {})), V{});
}

TEST_F(Screen, PageIsSortedAndMergesUsers) {
  size(100, 30);
  list({chat("a", "A")});
  m->openChat("a");
  auto resp = std::make_shared<MessagesResp>();
  resp->Chat.ID = "a";
  resp->Messages = {message("m2", "u_x", kNow, "2"), message("m1", "u_x", kNow - 10, "1"),
                    message("m3", "u_x", kNow, "3")};
  resp->Users["u_x"] = {"u_x", "x", "Икс"};
  std::vector<Message> eight;
  for (int i = 0; i < 8; ++i)
    eight.push_back(message("e" + std::to_string(i), "u_x", kNow - 100 + i, "e"));
  page("a", eight);
  key("tab");
  ASSERT_EQ(m->conv.selection(), 7);
  update(msgsMsg{"a", resp, std::nullopt});
  // Merged after the loaded eight, in time order.
  ASSERT_EQ(m->conv.messages().size(), 11u);
  EXPECT_EQ(m->conv.messages()[8].ID, "m1");
  EXPECT_EQ(m->conv.messages()[9].ID, "m2");  // equal times keep the service's order
  EXPECT_EQ(m->conv.messages()[10].ID, "m3");
  EXPECT_EQ(m->conv.users().at("u_x").Name, "Икс");
  EXPECT_EQ(m->conv.users().at("u_anya").Name, "Аня");
  EXPECT_EQ(m->conv.selection(), 7);  // the same message
  // A page of nothing with nothing older: the chat is empty now.
  page("a", {});
  EXPECT_TRUE(m->conv.messages().empty());
  EXPECT_EQ(m->conv.selection(), -1);
}

TEST_F(Screen, ScrolledUpStaysAndBottomFollows) {
  size(100, 20);
  list({chat("a", "A")});
  m->openChat("a");
  std::vector<Message> many;
  for (int i = 0; i < 40; ++i) {
    many.push_back(message("m" + std::to_string(i), "u_anya", kNow - 4000 + i * 400, "текст"));
  }
  page("a", many);
  EXPECT_TRUE(m->conv.viewport().atBottom());
  many.push_back(message("new", "u_anya", kNow + 10, "ещё"));
  page("a", many);
  EXPECT_TRUE(m->conv.viewport().atBottom());
  m->conv.scrollBy(5 - m->conv.viewport().yOffset());
  many.push_back(message("new2", "u_anya", kNow + 20, "и ещё"));
  page("a", many);
  EXPECT_EQ(m->conv.viewport().yOffset(), 5);
}

TEST_F(Screen, TimersActOnlyForTheLatestSequence) {
  m->setStatus("первый");
  m->setStatus("второй");
  update(statusClearMsg{1});
  EXPECT_EQ(m->status.text, "второй");
  update(statusClearMsg{2});
  EXPECT_EQ(m->status.text, "");

  m->openChat("a");
  wsEventMsg typing;
  typing.Type = "typing";
  typing.CID = "a";
  typing.UID = "u_anya";
  EXPECT_EQ(labels(update(typing)), V{"typingClear:1"});
  EXPECT_EQ(m->conv.typing(), "Собеседник печатает…");
  typing.Name = "Аня";
  update(typing);
  update(typingClearMsg{1});
  EXPECT_EQ(m->conv.typing(), "Аня печатает…");
  update(typingClearMsg{2});
  EXPECT_EQ(m->conv.typing(), "");

  typing.UID = "u_me";  // our own typing
  EXPECT_EQ(labels(update(typing)), V{});
  typing.UID = "u_anya";
  typing.CID = "b";  // another chat
  EXPECT_EQ(labels(update(typing)), V{});
  EXPECT_EQ(m->conv.typing(), "");
}

// A sender's typing line ends when their message comes, by its event or by
// the page that brings it; someone else's message leaves it.
TEST_F(Screen, TypingEndsWithTheTypersMessage) {
  m->openChat("a");
  page("a", {message("m1", "u_anya", kNow - 60, "привет")});
  wsEventMsg typing;
  typing.Type = "typing";
  typing.CID = "a";
  typing.UID = "u_anya";
  typing.Name = "Аня";
  update(typing);
  page("a", {message("m1", "u_anya", kNow - 60, "привет"), message("m2", "u_oleg", kNow, "я")});
  EXPECT_EQ(m->conv.typing(), "Аня печатает…");
  page("a", {message("m1", "u_anya", kNow - 60, "привет"), message("m2", "u_oleg", kNow, "я"),
             message("m3", "u_anya", kNow, "вот")});
  EXPECT_EQ(m->conv.typing(), "");
  update(typingClearMsg{1});  // its timer, overtaken, does nothing more

  update(typing);
  wsEventMsg arrived;
  arrived.Type = "message";
  arrived.CID = "a";
  arrived.UID = "u_anya";
  update(arrived);
  EXPECT_EQ(m->conv.typing(), "");
}

TEST_F(Screen, MessageEventsLoadTheListAfterABurstAndTheOpenChatAtOnce) {
  m->conv.open("a", nullptr);
  wsEventMsg ev;
  ev.Type = "message";
  ev.CID = "b";
  EXPECT_EQ(labels(update(ev)), V{"listDue"});
  ev.CID = "a";
  EXPECT_EQ(labels(update(ev)), V{"loadMsgs:a"});  // the list's timer is set already
  clockNow += std::chrono::milliseconds(250);
  EXPECT_EQ(labels(update(loadDueMsg{LoadKind::kList, clockNow})), V{"loadChats"});
  ev.Type = "unknown";
  EXPECT_EQ(labels(update(ev)), V{});
}

TEST_F(Screen, CallEvent) {
  wsEventMsg call;
  call.Type = "call";
  EXPECT_EQ(labels(update(call)), V{"statusClear:1"});
  EXPECT_EQ(m->status.text, "📞 Звонок — ответить можно в приложении или на сайте");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].first, "Nemta");
  EXPECT_EQ(notes[0].second, "Входящий звонок — ответить можно в приложении или на сайте");
  m->session.notify = false;
  update(call);
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(Screen, PollTickLoadsOnlyWhileOffline) {
  EXPECT_EQ(labels(update(pollTickMsg{})), (V{"pollTick", "loadChats"}));
  update(chatsMsg{{}, std::nullopt, 1});  // that load's answer
  m->conv.open("a", nullptr);
  const V withChat = {"pollTick", "loadChats", "loadMsgs:a"};
  EXPECT_EQ(labels(update(pollTickMsg{})), withChat);
  update(wsStateMsg{true});
  EXPECT_EQ(labels(update(pollTickMsg{})), V{"pollTick"});
}

// The open history's day lines follow the clock: after midnight today's
// messages are yesterday's by the next tick, with no page arriving.
TEST_F(Screen, DayLinesMoveOnAfterMidnight) {
  size(100, 30);
  list({chat("a", "Аня")});
  m->openChat("a");
  page("a", {message("m1", "u_anya", kNow - 60, "привет")});
  auto shows = [&](const std::string& text) {
    for (const auto& line : screen())
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(shows("Сегодня"));
  m->session.now = [] { return kNow + 24 * 3600; };
  update(wsStateMsg{true});
  update(pollTickMsg{});
  EXPECT_TRUE(shows("Вчера"));
  EXPECT_FALSE(shows("Сегодня"));
}

TEST_F(Screen, SendResults) {
  m->conv.open("a", nullptr);
  EXPECT_EQ(labels(update(sentMsg{})), (V{"loadChats", "loadMsgs:a"}));
  update(chatsMsg{{}, std::nullopt, 1});  // the loads' answers
  update(msgsMsg{"a", nullptr, std::nullopt, 1});
  clockNow += std::chrono::seconds(1);
  m->focusOn(Focus::kField);
  m->conv.field().setValue("привет");
  EXPECT_EQ(labels(key("enter")), V{"send:a|привет|"});
  update(sentMsg{Error("Чат только для чтения"), "a", {"привет", std::nullopt}, 1});
  EXPECT_EQ(m->status.text, "⚠ не отправлено: Чат только для чтения");
  EXPECT_EQ(m->conv.field().value(), "привет");  // back in the field, not lost
  // Sent, then the chat was closed in the single pane: no page for no chat.
  m->closeChat();  // no size yet: the single pane
  EXPECT_EQ(labels(update(sentMsg{})), V{"loadChats"});
  update(chatsMsg{{}, std::nullopt, 2});
  wsEventMsg ev;
  ev.Type = "message";
  EXPECT_EQ(labels(update(ev)), V{"listDue"});
  EXPECT_EQ(labels(update(logoutDoneMsg{})), V{"quit"});
  EXPECT_TRUE(m->session.loggedOut);
}

// A conversation whose first page failed says so and is asked for again at
// the next poll, after a reconnection and on r, until a page comes.
TEST_F(Screen, AFailedConversationSaysSoAndIsRetried) {
  size(100, 30);
  list({chat("a", "Аня")});
  update(wsStateMsg{true});
  EXPECT_EQ(labels(m->openChat("a")), V{"loadMsgs:a"});
  auto shows = [&](const std::string& text) {
    for (const auto& line : screen())
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  update(msgsMsg{"a", nullptr, Error("нет связи с сервером"), 1});
  EXPECT_TRUE(shows("Не удалось загрузить переписку"));
  EXPECT_TRUE(shows("r в списке чатов — загрузить снова"));
  clockNow += std::chrono::seconds(1);
  const V polled = labels(update(pollTickMsg{}));
  EXPECT_NE(std::ranges::find(polled, "loadMsgs:a"), polled.end());
  update(msgsMsg{"a", nullptr, Error("нет связи с сервером"), 2});
  clockNow += std::chrono::seconds(1);
  update(wsStateMsg{false});
  const V back = labels(update(wsStateMsg{true}));
  EXPECT_NE(std::ranges::find(back, "loadMsgs:a"), back.end());
  page("a", {message("m1", "u_anya", kNow - 60, "привет")});
  EXPECT_FALSE(shows("Не удалось загрузить"));
  // Loaded once, a poll while online asks for nothing more.
  clockNow += std::chrono::seconds(1);
  EXPECT_EQ(labels(update(pollTickMsg{})), V{"pollTick"});
}

TEST_F(Screen, SearchFoldsCyrillicAndMatchesHandles) {
  Chat peer = chat("p", "Лена");
  peer.Peer = Peer{"u_l", "LenaK", false};
  list({chat("a", "Команда"), chat("b", "Мама"), peer});
  search("  КОМ ");
  EXPECT_EQ(m->list.shown(), (std::vector<int>{0}));
  search("lenak");
  EXPECT_EQ(m->list.shown(), (std::vector<int>{2}));
  search("@Lena");  // a handle as it is written
  EXPECT_EQ(m->list.shown(), (std::vector<int>{2}));
  search("   @КОМАНДА   ");  // long enough to live on the heap
  EXPECT_EQ(m->list.shown(), (std::vector<int>{0}));
  key("esc");
  m->list.select(2);
  search("zzz");
  EXPECT_TRUE(m->list.shown().empty());
  EXPECT_EQ(m->list.selection(), 0);
}

TEST_F(Screen, OpenChatTakesTheDraftOnlyWhenSwitching) {
  size(100, 30);
  Chat a = chat("a", "A");
  a.Draft = "черновик";
  list({a, chat("b", "B")});
  EXPECT_EQ(labels(m->openChat("")), V{});
  EXPECT_EQ(labels(m->openChat("a")), V{"loadMsgs:a"});
  EXPECT_EQ(m->conv.field().value(), "черновик");
  EXPECT_EQ(m->mode().focus, Focus::kField);
  m->conv.field().setValue("свой текст");
  m->openChat("a");  // the same chat: reloads and keeps the field
  EXPECT_EQ(m->conv.field().value(), "свой текст");
  m->openChat("b");
  EXPECT_EQ(m->conv.field().value(), "");
  EXPECT_EQ(m->conv.head().Title, "B");
}

}  // namespace
}  // namespace nemta::tui::testing

namespace nemta::tui::testing {
namespace {

// Each effect that asks the service, carried out by the runtime against a
// fake that answers or fails: what it asked and the message that comes back.
TEST_F(Screen, CommandsAskTheServiceAndReportBack) {
  struct Row {
    std::string name;
    Effect effect;
    bool fail;
    std::string asked;
    std::string back;
  };
  const Message answered = message("m1", "u_anya", kNow, "вопрос");
  const std::vector<Row> rows = {
      {"chats", LoadChats{}, false, "chats", "chats:2"},
      {"chats failing", LoadChats{}, true, "chats", "chats:нет связи"},
      {"page", LoadMsgs{"a"}, false, "messages:a", "msgs:a:1"},
      {"page failing", LoadMsgs{"a"}, true, "messages:a", "msgs:a:нет связи"},
      {"send", Send{"a", "привет", answered}, false, "send:a|привет|m1", "sent"},
      {"send failing", Send{"a", "привет", std::nullopt}, true, "send:a|привет|", "sent:нет связи"},
      {"read mark", MarkRead{"a"}, false, "markRead:a", "none"},
      {"sign-out", Logout{}, false, "logout", "logoutDone"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> asked;
    const Error down("нет связи");
    Service fake;
    fake.chats = [&]() -> Result<ChatList> {
      asked.push_back("chats");
      if (row.fail) return std::unexpected(down);
      return std::vector<Chat>{chat("a", "Аня"), chat("b", "Олег")};
    };
    fake.messages = [&](const std::string& cid, const std::string&) -> Result<MessagesResp> {
      asked.push_back("messages:" + cid);
      if (row.fail) return std::unexpected(down);
      MessagesResp page;
      page.Messages = {message("m1", "u_anya", kNow, "текст")};
      return page;
    };
    fake.send = [&](const std::string& cid, const std::string& text,
                    const std::string& reply) -> Result<void> {
      asked.push_back("send:" + cid + "|" + text + "|" + reply);
      if (row.fail) return std::unexpected(down);
      return {};
    };
    fake.markRead = [&](const std::string& cid) { asked.push_back("markRead:" + cid); };
    fake.logout = [&] { asked.push_back("logout"); };
    service = fake;

    const std::optional<Msg> back = outcome(Cmd::perform(row.effect));
    std::string got = "none";
    if (back) {
      got = std::visit(
          Overload{
              [](const chatsMsg& c) {
                return "chats:" + (c.err ? c.err->text() : std::to_string(c.list.chats->size()));
              },
              [](const msgsMsg& p) {
                return "msgs:" + p.cid + ":" +
                       (p.err ? p.err->text() : std::to_string(p.resp->Messages.size()));
              },
              [](const sentMsg& s) { return s.err ? "sent:" + s.err->text() : "sent"; },
              [](const logoutDoneMsg&) { return std::string("logoutDone"); },
              [](const auto&) { return std::string("other"); },
          },
          *back);
    }
    EXPECT_EQ(asked, std::vector<std::string>{row.asked}) << row.name;
    EXPECT_EQ(got, row.back) << row.name;
  }
}

// What an update asks of the rest of the program is a value in its
// command: the send as it goes, one save of the drafts where they changed,
// handed over before anything else the update asks (a stop, the end).
TEST_F(Screen, UpdatesAskForEffectsAsValues) {
  size(100, 30);
  list({chat("a", "Аня"), chat("b", "Олег")});
  m->openChat("a");
  page("a", {message("m1", "u_anya", kNow - 60, "Во сколько?")});
  key("[в семь]", true);
  EXPECT_EQ(effects<Send>(key("enter")), (std::vector<Send>{{"a", "в семь", std::nullopt, 1}}));

  key("[потом]", true);
  const Cmd left = key("esc");
  EXPECT_EQ(effects<SaveDrafts>(left), (std::vector<SaveDrafts>{{m->drafts()}}));
  EXPECT_EQ(m->drafts().at("a").Text, "потом");
  EXPECT_TRUE(effects<SaveDrafts>(key("j")).empty());  // nothing changed them

  key("enter");
  key("[ещё]", true);
  const Cmd stop = update(term::SuspendMsg{});
  std::vector<Cmd> steps;  // in the order the program starts them
  eachLeaf(stop, [&steps](const Cmd& step) { steps.push_back(step); });
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(effects<SaveDrafts>(steps[0]).size(), 1u);
  EXPECT_EQ(effects<FinishWrites>(steps[1]).size(), 1u);
  EXPECT_EQ(labels(steps[2]), V{"suspend"});

  // With the socket up, a request that found no service has it ask at once.
  update(wsStateMsg{true});
  const Cmd failed = update(chatsMsg{{}, errNoAnswer(), 0});
  EXPECT_EQ(effects<CheckLive>(failed).size(), 1u);
}

// Where the terminal shows notifications itself, the notification goes to
// it between frames and not to the desktop.
TEST_F(Screen, NotificationThroughTheTerminal) {
  hooks.desktop.viaTerminal = [](const std::string& t, const std::string& b) {
    return "<" + t + "|" + b + ">";
  };
  list({chat("a", "Аня", 1)});
  const Cmd c = list({chat("a", "Аня", 2)});
  EXPECT_EQ(effects<Notify>(c), (std::vector<Notify>{{"Аня", "привет"}}));
  EXPECT_EQ(labels(c), (V{"bell"}));
  EXPECT_EQ(emitted(carried(c)), "<Аня|привет>");
  EXPECT_TRUE(notes.empty());
}

// What arrives in the chat being read is marked read on the service and in
// the list at once, at most once a second a chat, never while the user is
// elsewhere; opening the chat again shows no stale unread line.
TEST_F(Screen, ReadMeansRead) {
  size(100, 30);
  list({chat("a", "Аня"), chat("b", "Олег")});
  m->openChat("a");
  page("a", {message("m1", "u_anya", kNow - 60, "раз")});
  EXPECT_TRUE(m->reading("a"));

  // A message came: the page, then the list with its count.
  page("a", {message("m1", "u_anya", kNow - 60, "раз"), message("m2", "u_anya", kNow, "два")});
  EXPECT_EQ(labels(list({chat("a", "Аня", 1), chat("b", "Олег")})), (V{"markRead:a", "readDue:a"}));
  EXPECT_EQ(m->list.byID("a")->Unread, 0);
  EXPECT_TRUE(notes.empty());
  // Within the second the next mark waits for the second's end; one goes
  // however many were asked for.
  EXPECT_EQ(labels(list({chat("a", "Аня", 1), chat("b", "Олег")})), V{});
  EXPECT_EQ(labels(list({chat("a", "Аня", 2), chat("b", "Олег")})), V{});
  EXPECT_EQ(m->list.byID("a")->Unread, 0);
  EXPECT_EQ(labels(update(readDueMsg{"a"})), (V{"markRead:a", "readDue:a"}));
  EXPECT_EQ(labels(update(readDueMsg{"a"})), V{});
  EXPECT_EQ(labels(list({chat("a", "Аня", 1), chat("b", "Олег")})), (V{"markRead:a", "readDue:a"}));

  // The terminal lost the focus: counted, notified, not marked; marked when
  // it comes back.
  update(readDueMsg{"a"});
  EXPECT_EQ(labels(update(term::FocusMsg{false})), V{});
  EXPECT_EQ(labels(list({chat("a", "Аня", 1), chat("b", "Олег")})), V{"bell"});
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_EQ(m->list.byID("a")->Unread, 1);
  EXPECT_EQ(labels(update(term::FocusMsg{true})), (V{"markRead:a", "readDue:a"}));
  EXPECT_EQ(m->list.byID("a")->Unread, 0);

  // Back in the list: what comes is unread.
  update(readDueMsg{"a"});
  key("esc");
  EXPECT_EQ(labels(list({chat("a", "Аня", 1), chat("b", "Олег")})), V{"bell"});
  EXPECT_EQ(m->list.byID("a")->Unread, 1);
}

TEST_F(Screen, OpenedAgainTheUnreadLineIsWhatIsUnreadNow) {
  size(100, 30);
  list({chat("a", "Аня", 2), chat("b", "Олег")});
  const std::vector<Message> three = {message("m1", "u_anya", kNow - 120, "раз"),
                                      message("m2", "u_anya", kNow - 60, "два"),
                                      message("m3", "u_anya", kNow, "три")};
  m->openChat("a");
  page("a", three);
  EXPECT_EQ(m->conv.firstUnread(), "m2");
  key("esc");
  m->openChat("a");
  page("a", three);
  EXPECT_EQ(m->conv.firstUnread(), "");
  for (const auto& line : screen())
    EXPECT_EQ(line.find("Новые сообщения"), std::string::npos) << line;

  // Two more came while the list had the keys: the line is above them.
  key("esc");
  std::vector<Message> five = three;
  five.push_back(message("m4", "u_anya", kNow, "четыре"));
  five.push_back(message("m5", "u_anya", kNow, "пять"));
  list({chat("a", "Аня", 2), chat("b", "Олег")});
  m->openChat("a");
  page("a", five);
  EXPECT_EQ(m->conv.firstUnread(), "m4");
}

// What only moves loads along changes nothing on screen, so the loop may
// skip its frame; anything else asks for one.
TEST_F(Screen, OnlyWhatChangesTheScreenAsksForAFrame) {
  size(100, 30);
  m->conv.open("a", nullptr);
  m->View();
  EXPECT_TRUE(m->viewUnchanged());
  wsEventMsg ev;
  ev.Type = "message";
  ev.CID = "a";
  update(ev);
  update(loadDueMsg{LoadKind::kList, clockNow});
  update(readDueMsg{"a"});
  EXPECT_TRUE(m->viewUnchanged());
  ev.Type = "typing";
  update(ev);
  EXPECT_FALSE(m->viewUnchanged());
  m->View();
  page("a", {message("m1", "u_anya", kNow, "x")});  // an answer
  EXPECT_FALSE(m->viewUnchanged());
}

}  // namespace
}  // namespace nemta::tui::testing
