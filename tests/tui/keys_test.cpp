// Keys and mouse in every mode.
#include <gtest/gtest.h>

#include <set>

#include "fixture.hpp"
#include "term/input.hpp"
#include "widget/textinput.hpp"

namespace nemta::tui::testing {
namespace {

using V = std::vector<std::string>;

class Keys : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    size(100, 30);
    Chat a = chat("a", "Аня");
    a.Peer = Peer{"u_anya", "anya", true};
    list({a, chat("b", "Олег"), chat("c", "Команда"), chat("d", "Мама"), chat("e", "Лена")});
  }
  void openWithMessages(int n) {
    m->openChat("a");
    std::vector<Message> msgs;
    for (int i = 0; i < n; ++i) {
      msgs.push_back(message("m" + std::to_string(i), "u_anya", kNow - 1000 + i,
                             "текст " + std::to_string(i)));
    }
    page("a", msgs);
  }
};

// A key name in a table that the terminal never reports (a typo, a name
// the parser spells otherwise) would never fire: every one must come out
// of the input parser for what a keyboard sends.
TEST(KeyTables, EveryBoundNameIsOneTheParserGives) {
  std::string typed;
  for (int c = 1; c < 128; ++c)
    typed += static_cast<char>(c);
  const std::string sequences[] = {typed,
                                   "\x1b[A",
                                   "\x1b[B",
                                   "\x1b[C",
                                   "\x1b[D",
                                   "\x1b[H",
                                   "\x1b[F",
                                   "\x1b[1;5F",
                                   "\x1b[5~",
                                   "\x1b[6~",
                                   "\x1b[Z",
                                   "\x1b[1;3C",
                                   "\x1b[1;3D",
                                   "\x1b[1;5C",
                                   "\x1b[1;5D",
                                   "\x1b"
                                   "b",
                                   "\x1b"
                                   "f",
                                   "\x1b\x7f",
                                   "\x1b[3;3~",
                                   "\x1b[3~",
                                   "\x1b"
                                   "d",
                                   "\x1bOP",
                                   "\x1b\r",
                                   "йЙоОлЛпПдДкКтТнНшШщЩгГ",
                                   "\x1b"
                                   "e",
                                   "\x1bу",
                                   "\x1b"};  // Esc alone, once the wait is over
  std::set<std::string> given;
  for (const std::string& bytes : sequences) {
    term::InputParser parser;
    std::vector<term::InputEvent> events;
    parser.feed(bytes, events);
    parser.flush(events);
    for (const term::InputEvent& e : events) {
      if (const auto* k = std::get_if<term::KeyMsg>(&e)) given.insert(k->name());
    }
  }
  const std::vector<term::Key> bound = boundKeys();
  EXPECT_GT(bound.size(), 40u);
  for (const term::Key& key : bound)
    EXPECT_TRUE(given.contains(key.name())) << "no key gives \"" << key.name() << "\"";
}

// The help's rows of the field's own editing keys are the widget's table,
// less the keys the field's mode takes first; each key left edits.
TEST(KeyTables, TheFieldsEditingKeysAreTheFields) {
  const std::vector<HelpSection> sections = helpSections();  // kept: `editing` points into it
  const HelpSection* editing = nullptr;
  for (const HelpSection& s : sections) {
    if (s.title == "Правка текста в поле") editing = &s;
  }
  ASSERT_NE(editing, nullptr);
  ASSERT_FALSE(editing->editing.empty());
  ASSERT_FALSE(editing->takenBy.empty());
  int left = 0;
  for (const auto& e : editing->editing) {
    for (const term::Key& key : keysLeft(e.keys, editing->takenBy, {})) {
      const std::string k = key.name();
      ++left;
      EXPECT_EQ(find(editing->takenBy, key, {}), nullptr) << k;
      widget::TextInput input;
      input.multiLine = true;
      input.focus();
      input.setValue("раз два\nтри четыре");
      input.setPosition(k == "down" ? 3 : 10);  // down from the first row
      const std::string before = input.value();
      const int at = input.position();
      EXPECT_TRUE(input.update(term::KeyMsg(key))) << k;
      EXPECT_TRUE(input.value() != before || input.position() != at) << k;
    }
  }
  EXPECT_GT(left, 15);
  // The field's bindings win: Ctrl+F finds, Ctrl+U and Ctrl+D scroll.
  for (const char* k : {"ctrl+f", "ctrl+u", "ctrl+d"})
    EXPECT_NE(find(editing->takenBy, *term::keyNamed(k), {}), nullptr) << k;
}

// Every place the keys can be: each sets it up, `backToList` undoes it.
const std::vector<std::function<void(model&)>> kEveryMode = {
    [](model&) {},
    [](model& s) { s.showOverlay(Overlay::kHelp); },
    [](model& s) { s.showOverlay(Overlay::kSignOut); },
    [](model& s) { s.setSearching(true); },
    [](model& s) { s.openChat("a"); },
    [](model& s) {
      s.openChat("a");
      s.focusOn(Focus::kMessages);
    },
};

void backToList(model& s) {
  s.showOverlay(Overlay::kNone);
  s.setSearching(false);
  s.list.clearSearch();
  s.focusOn(Focus::kList);
}

TEST_F(Keys, CtrlCQuitsFromEveryMode) {
  for (const auto& mode : kEveryMode) {
    mode(*m);
    EXPECT_EQ(labels(key("ctrl+c")), V{"quit"});
    backToList(*m);
  }
}

// Ctrl+Z stops the program from every mode, the overlays too, where the
// system can stop it; where it cannot, it is a key like others.
TEST_F(Keys, CtrlZStopsFromEveryModeWhereTheSystemCan) {
  for (const bool suspends : {true, false}) {
    m->session.keys.suspends = suspends;
    for (const auto& mode : kEveryMode) {
      mode(*m);
      const V got = labels(key("ctrl+z"));
      EXPECT_EQ(std::ranges::count(got, "suspend"), suspends ? 1 : 0);
      backToList(*m);
    }
  }
}

TEST_F(Keys, HelpTakesOneKey) {
  key("?");
  EXPECT_EQ(m->mode().overlay, Overlay::kHelp);
  EXPECT_EQ(labels(key("q")), V{});  // "q" only closes the help
  EXPECT_EQ(m->mode().overlay, Overlay::kNone);
  EXPECT_EQ(labels(key("q")), V{"quit"});
}

TEST_F(Keys, HelpOpensFromTheMessagesTooAndGoesBackThere) {
  m->focusOn(Focus::kMessages);
  for (const char* k : {"?", ","}) {  // "," is "?"'s key in the Russian layout
    key(k);
    EXPECT_EQ(m->mode().overlay, Overlay::kHelp) << k;
    key("x");
    EXPECT_EQ(m->mode().overlay, Overlay::kNone);
    EXPECT_EQ(m->mode().focus, Focus::kMessages);
  }
}

TEST_F(Keys, SignOutQuestion) {
  for (const char* yes : {"y", "Y", "д", "Д", "enter"}) {
    m->setStatus("что-то");
    const auto seq = m->status.seq;
    key("L");
    EXPECT_EQ(m->mode().overlay, Overlay::kSignOut);
    EXPECT_EQ(labels(key(yes)), V{"logout"}) << yes;
    EXPECT_EQ(m->mode().overlay, Overlay::kNone);
    EXPECT_EQ(m->status.text, "Выхожу из аккаунта…");
    EXPECT_EQ(m->status.seq, seq);  // no timer: the earlier one may clear it
  }
  key("L");
  const bool notifyBefore = m->session.notify;
  const Cmd cancelled = key("n");
  EXPECT_EQ(labels(cancelled), V{"statusClear:" + std::to_string(m->status.seq)});
  EXPECT_EQ(m->status.text, "Выход отменён");
  EXPECT_EQ(m->session.notify, notifyBefore);
}

TEST_F(Keys, SearchFlow) {
  key("/");
  EXPECT_TRUE(m->list.searching());
  m->list.select(3);
  key("о");  // Олег, Команда
  EXPECT_EQ(m->list.shown(), (std::vector<int>{1, 2}));
  EXPECT_EQ(m->list.selection(), 0);
  key("down");
  EXPECT_EQ(m->list.selection(), 1);
  key("м");  // "ом": Команда only; the selection goes back to the first match
  EXPECT_EQ(m->list.shown(), (std::vector<int>{2}));
  EXPECT_EQ(m->list.selection(), 0);
  EXPECT_EQ(labels(key("enter")), V{"loadMsgs:c"});
  EXPECT_FALSE(m->list.searching());
  EXPECT_EQ(m->list.filter().value(), "ом");  // the list stays filtered
  EXPECT_EQ(m->conv.chatID(), "c");

  m->focusOn(Focus::kList);
  key("/");
  key("esc");
  EXPECT_FALSE(m->list.searching());
  EXPECT_EQ(m->list.filter().value(), "");
  EXPECT_EQ(m->list.shown().size(), 5u);
  // The chat picked in the results is still picked in the whole list.
  EXPECT_EQ(m->list.selected()->ID, "c");
  key("/");
  key("о");
  key("down");  // Команда, the second result, the third chat
  key("esc");
  EXPECT_EQ(m->list.selection(), 2);
  EXPECT_EQ(m->list.selected()->ID, "c");

  key("/");
  key("z");
  EXPECT_TRUE(m->list.shown().empty());
  EXPECT_EQ(labels(key("enter")), V{});  // no match opens nothing
  EXPECT_FALSE(m->list.searching());
  // Kept after Enter, the search is named on the bottom line and Esc in the
  // list clears it.
  EXPECT_TRUE(screen().back().starts_with(" Esc — сбросить поиск · ↑↓ — чаты"));
  EXPECT_EQ(labels(key("esc")), V{});
  EXPECT_EQ(m->list.filter().value(), "");
  EXPECT_EQ(m->list.shown().size(), 5u);
  EXPECT_TRUE(screen().back().starts_with(" ↑↓ — чаты"));
}

TEST_F(Keys, TabSelectsAMessageOnScreenWhenTheRememberedOneIsNot) {
  m->openChat("a");
  std::vector<Message> many;
  for (int i = 0; i < 60; ++i)
    many.push_back(message("m" + std::to_string(i), "u_anya", kNow - 100000 + i * 1000, "x"));
  page("a", many);
  auto onScreen = [&](int i) {
    const widget::Viewport& vp = m->conv.viewport();
    const int top = m->conv.messageTops()[static_cast<std::size_t>(i)];
    return top >= vp.yOffset() && top < vp.yOffset() + vp.height();
  };
  key("tab");
  EXPECT_EQ(m->conv.selection(), 59);  // at the bottom: the last message
  key("esc");
  for (int i = 0; i < 6; ++i)
    key("pgup");
  ASSERT_FALSE(onScreen(59));
  key("tab");
  const int chosen = m->conv.selection();
  EXPECT_LT(chosen, 59);  // not the remembered one, far below: the view stays
  EXPECT_TRUE(onScreen(chosen)) << chosen;
  // One still on screen stays selected.
  key("k");
  const int kept = m->conv.selection();
  key("esc");
  key("tab");
  EXPECT_EQ(m->conv.selection(), kept);
}

TEST_F(Keys, MessageFieldTypesWhatIsNotTaken) {
  m->openChat("a");
  for (const char* k : {"q", "j", "k", "r", "n", "L", "?", "/"})
    key(k);
  EXPECT_EQ(m->conv.field().value(), "qjkrnL?/");
  std::vector<Message> many;
  for (int i = 0; i < 60; ++i)
    many.push_back(message("m" + std::to_string(i), "u_anya", kNow - 100000 + i * 1000, "x"));
  page("a", many);
  const int bottom = m->conv.viewport().yOffset();
  key("ctrl+u");  // scrolls, does not delete
  EXPECT_EQ(m->conv.viewport().yOffset(), bottom - m->conv.viewport().height() / 2);
  EXPECT_EQ(m->conv.field().value(), "qjkrnL?/");
  key("pgdown");
  EXPECT_EQ(m->conv.viewport().yOffset(), bottom);
}

// Scrolled far back, the newest is one key away, and what arrives meanwhile
// is marked on the history's last row.
TEST_F(Keys, BackToTheNewest) {
  openWithMessages(200);
  auto shows = [&](const std::string& text) {
    for (const auto& line : screen())
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  for (int i = 0; i < 30; ++i)
    key("pgup");
  ASSERT_FALSE(m->conv.viewport().atBottom());
  EXPECT_FALSE(shows("↓ новые сообщения"));
  std::vector<Message> more(m->conv.messages().begin(), m->conv.messages().end());
  more.push_back(message("new", "u_anya", kNow, "свежее"));
  page("a", more);
  EXPECT_TRUE(shows("↓ новые сообщения"));
  key("ctrl+end");
  EXPECT_TRUE(m->conv.viewport().atBottom());
  EXPECT_FALSE(shows("↓ новые сообщения"));

  for (const char* k : {"G", "end", "ctrl+end"}) {
    key("tab");  // message selection
    for (int i = 0; i < 30; ++i)
      key("k");
    ASSERT_FALSE(m->conv.viewport().atBottom()) << k;
    key(k);
    EXPECT_TRUE(m->conv.viewport().atBottom()) << k;
    ASSERT_NE(m->conv.selected(), nullptr);
    EXPECT_EQ(m->conv.selected()->ID, "new") << k;
    key("tab");  // back to the field
  }
}

TEST_F(Keys, Sending) {
  openWithMessages(3);
  m->conv.field().setValue("   ");
  EXPECT_EQ(labels(key("enter")), V{});  // blanks are not sent
  EXPECT_EQ(m->conv.field().value(), "   ");

  m->conv.field().setValue("  привет  ");
  EXPECT_EQ(labels(key("enter")), V{"send:a|привет|"});
  EXPECT_EQ(m->conv.field().value(), "");
  update(sentMsg{std::nullopt, "a", {"привет", std::nullopt}, 1});

  key("tab");
  key("r");  // reply to the last message
  ASSERT_TRUE(m->conv.replyTo().has_value());
  EXPECT_EQ(m->conv.viewport().height(), 23);
  m->conv.field().setValue("да");
  EXPECT_EQ(labels(key("enter")), V{"send:a|да|m2"});
  EXPECT_FALSE(m->conv.replyTo().has_value());
  EXPECT_EQ(m->conv.viewport().height(), 24);  // the conversation gets its line back

  ChatHead readOnly;
  readOnly.ID = "a";
  readOnly.Title = "Аня";
  readOnly.CanSend = false;
  page("a", {m->conv.messages().begin(), m->conv.messages().end()}, readOnly);
  m->conv.field().setValue("нельзя");
  key("enter");
  EXPECT_EQ(m->status.text, "В этот чат писать нельзя");
  EXPECT_EQ(m->conv.field().value(), "нельзя");
  // The field takes no more text and says why in its placeholder; what it
  // holds can still be taken away.
  for (const char* k : {"а", "ctrl+j", "[вставка]", "space"})
    key(k, std::string_view(k).starts_with("["));
  EXPECT_EQ(m->conv.field().value(), "нельзя");
  for (int i = 0; i < 6; ++i)
    key("backspace");
  EXPECT_EQ(m->conv.field().value(), "");
  m->status.text.clear();
  bool shown = false;
  for (const auto& line : screen())
    shown = shown || line.find("› В этот чат писать нельзя") != std::string::npos;
  EXPECT_TRUE(shown);
  // Another chat takes text again.
  list({chat("a", "Аня"), chat("b", "Олег")});
  m->openChat("b");
  key("д");
  EXPECT_EQ(m->conv.field().value(), "д");
}

// A message of several lines: the field grows with its lines, the history
// gives up the rows and takes them back once it is sent with LF between
// the lines; a paste keeps its breaks; a draft keeps them.
TEST_F(Keys, SeveralLinesGrowTheFieldAndGoAsOne) {
  openWithMessages(3);
  const int history = m->conv.viewport().height();
  for (const char* k : {"р", "а", "з", "ctrl+j", "д", "в", "а", "alt+enter", "т", "р", "и"})
    key(k);
  EXPECT_EQ(m->conv.field().value(), "раз\nдва\nтри");
  EXPECT_EQ(m->conv.viewport().height(), history - 2);
  // The field's three rows above the bottom line, the text in one column.
  const auto s = screen();
  const std::size_t n = s.size();
  const std::size_t at = s[n - 4].find("› раз");
  ASSERT_NE(at, std::string::npos) << s[n - 4];
  EXPECT_EQ(s[n - 3].substr(at, std::string("  два").size()), "  два");
  EXPECT_EQ(s[n - 2].substr(at, std::string("  три").size()), "  три");
  EXPECT_EQ(labels(key("enter")), V{"send:a|раз\nдва\nтри|"});
  EXPECT_EQ(m->conv.viewport().height(), history);

  update(term::KeyMsg{"[один\r\nдва\r]", true});
  EXPECT_EQ(m->conv.field().value(), "один\nдва\n");
  EXPECT_EQ(m->conv.viewport().height(), history - 2);
  key("backspace");
  key("up");  // the caret goes up a line, the history stays
  key("ctrl+a");
  key("ж");
  EXPECT_EQ(m->conv.field().value(), "жодин\nдва");
  EXPECT_EQ(m->conv.viewport().height(), history - 1);
  key("esc");
  EXPECT_EQ(m->drafts().at("a").Text, "жодин\nдва");
}

// The field's text goes to the user's editor, and what the editor leaves
// comes back into the field, unsent and kept as the draft; an editor that
// fails leaves the field as it was and says why.
TEST_F(Keys, TheEditorTakesTheFieldAndGivesItsTextBack) {
  using Failure = platform::EditorFailure;
  using Kind = Failure::Kind;
  std::string given;
  std::expected<std::string, Failure> answer;
  hooks.desktop.edit = [&](const std::string& text) {
    given = text;
    return answer;
  };
  openWithMessages(3);
  const int history = m->conv.viewport().height();
  struct Case {
    V keys;
    std::expected<std::string, Failure> answer;
    std::string field, status;
  };
  const Case cases[] = {
      // Notepad's byte order mark and line ends, and the last line's end.
      {{"alt+e"}, "\xEF\xBB\xBFодин\r\nдва\r\nтри\r\n", "один\nдва\nтри", ""},
      {{"ctrl+x", "ctrl+e"}, "пустая строка в конце\n\n", "пустая строка в конце\n", ""},
      {{"alt+у"},
       std::unexpected(Failure{Kind::kExitStatus, 3, {}}),
       "было\nесть",
       "Редактор завершился с ошибкой (код 3)"},
      {{"alt+e"},
       std::unexpected(Failure{Kind::kNotStarted, 0, "не найдена команда vim"}),
       "было\nесть",
       "Редактор не запустился: не найдена команда vim"},
      {{"alt+e"},
       std::string(4003, 'x'),
       std::string(4000, 'x'),
       "Не вошло 3 знака: в сообщении не больше 4000"},
  };
  for (const Case& c : cases) {
    m->conv.field().setValue("было\nесть");
    m->status.text.clear();
    answer = c.answer;
    Cmd cmd;
    for (const std::string& k : c.keys)
      cmd = key(k);
    ASSERT_EQ(labels(cmd), V{"editor"}) << c.keys[0];
    std::optional<Msg> back = outcome(cmd);
    ASSERT_TRUE(back);
    EXPECT_EQ(given, "было\nесть");
    for (const std::string& label : labels(update(std::move(*back))))
      EXPECT_TRUE(label.starts_with("statusClear")) << label;  // nothing sent
    EXPECT_EQ(m->conv.field().value(), c.field);
    EXPECT_EQ(m->status.text, c.status);
    if (c.answer) {
      EXPECT_EQ(m->drafts().at("a").Text, c.field);
    }
  }
  m->conv.field().setValue("");
  answer = "раз\nдва\nтри";
  update(*outcome(key("alt+e")));
  EXPECT_EQ(m->conv.viewport().height(), history - 2);  // the field's three rows
  EXPECT_EQ(labels(key("enter")), V{"send:a|раз\nдва\nтри|"});
}

// Ctrl+X waits for its second key, says so, and any other key is dropped
// with it, as in readline.
TEST_F(Keys, CtrlXWaitsForItsSecondKey) {
  openWithMessages(1);
  key("ctrl+x");
  EXPECT_TRUE(screen().back().starts_with(
      " Ctrl+X Ctrl+E — открыть в редакторе · другая клавиша — отмена  "));
  EXPECT_FALSE(carried(key("ctrl+e")));  // no editor to hand over to
  key("ctrl+x");
  key("я");
  key("ю");
  EXPECT_EQ(m->conv.field().value(), "ю");
  EXPECT_EQ(screen().back().find("Ctrl+E"), std::string::npos);
}

TEST_F(Keys, EscapeCancelsReplyThenLeavesTheField) {
  for (int width : {79, 80}) {
    SetUp();
    size(width, 30);
    openWithMessages(2);
    key("tab");
    key("r");
    key("esc");
    EXPECT_FALSE(m->conv.replyTo().has_value());
    EXPECT_EQ(m->mode().focus, Focus::kField);
    key("esc");
    EXPECT_EQ(m->mode().focus, Focus::kList);
    EXPECT_EQ(m->conv.chatID(), width == 79 ? "" : "a") << width;
  }
}

TEST_F(Keys, MessageSelection) {
  m->openChat("a");
  page("a", {});
  key("tab");  // an empty conversation: nothing
  EXPECT_EQ(m->mode().focus, Focus::kField);

  Message deleted = message("m9", "u_anya", kNow, "удалено");
  deleted.Deleted = true;
  page("a", {message("m0", "u_anya", kNow - 10, std::string(61, 'x')),
             message("m1", "u_anya", kNow - 5, std::string(60, 'y')), deleted});
  key("tab");
  EXPECT_EQ(m->mode().focus, Focus::kMessages);
  EXPECT_EQ(m->conv.selection(), 2);  // the last one
  key("j");
  EXPECT_EQ(m->conv.selection(), 2);
  key("r");  // deleted: nothing
  EXPECT_FALSE(m->conv.replyTo().has_value());
  EXPECT_EQ(m->mode().focus, Focus::kMessages);
  key("k");
  key("y");
  EXPECT_EQ(m->status.text, "Текст: " + std::string(60, 'y'));
  key("up");
  key("k");
  EXPECT_EQ(m->conv.selection(), 0);
  key("y");
  EXPECT_EQ(m->status.text, "Текст: " + std::string(59, 'x') + "…");
  EXPECT_EQ(labels(key("pgup")), V{});
  key("i");
  EXPECT_EQ(m->mode().focus, Focus::kField);
  EXPECT_EQ(m->conv.selection(), 0);
  key("tab");
  EXPECT_EQ(labels(key("q")), V{"quit"});
}

// A status about one chat goes with it; the search's keys are not hidden
// behind an older status. Signing out says so until the end.
TEST_F(Keys, AStatusAboutAChatGoesWhenAnotherOpens) {
  m->openChat("a");
  page("a", {message("m1", "u_anya", kNow, "привет")});
  key("tab");
  key("y");
  EXPECT_EQ(m->status.text, "Текст: привет");
  m->openChat("a");  // the same chat: still about it
  EXPECT_EQ(m->status.text, "Текст: привет");
  m->openChat("b");
  EXPECT_EQ(m->status.text, "");

  m->focusOn(Focus::kList);
  m->setStatus("Обновляю…");
  key("/");
  EXPECT_TRUE(screen().back().starts_with(" Enter — открыть · Esc — сбросить поиск"));
  key("esc");

  m->status.text = std::string(StatusLine::kSigningOut);
  m->openChat("a");
  key("/");
  EXPECT_EQ(m->status.text, StatusLine::kSigningOut);
}

// Moving the selection changes only the mark of two messages in the laid
// out history: the screen equals one laid out anew at every step.
TEST_F(Keys, MovingTheSelectionDrawsWhatALayoutDraws) {
  m->openChat("a");
  std::vector<Message> msgs;
  for (int i = 0; i < 12; ++i) {
    Message msg = message(
        "m" + std::to_string(i), i % 3 ? "u_anya" : "u_me", kNow - 3 * 86400 + i * 20000,
        "строка " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i * 9), 'w'));
    if (i % 4 == 1) {
      msg.Reply = Reply{};
      msg.Reply->ID = "m0";
      msg.Reply->SenderID = "u_me";
      msg.Reply->Text = "вопрос";
    }
    if (i % 5 == 2) msg.Reactions = {{"👍", 2}};
    msgs.push_back(std::move(msg));
  }
  page("a", msgs);
  key("tab");
  const std::vector<std::string> steps = {"k", "k", "k", "j", "k", "k", "k",  "k",   "k",
                                          "k", "k", "k", "k", "j", "j", "up", "down"};
  for (const std::string& step : steps) {
    key(step);
    const std::string moved = m->View();
    size(100, 30);  // the same size: the history is laid out anew
    EXPECT_EQ(moved, m->View()) << "after " << step << " at " << m->conv.selection();
  }
  key("i");  // out of selection and back
  key("tab");
  const std::string again = m->View();
  size(100, 30);
  EXPECT_EQ(again, m->View());
}

// `u` opens the next chat with something new after the selected one:
// muted chats only when no other has anything, the open chat last.
TEST_F(Keys, NextUnreadChat) {
  auto withUnread = [](std::vector<std::int64_t> counts) {
    std::vector<Chat> chats;
    const char* ids[] = {"a", "b", "c", "d", "e"};
    for (std::size_t i = 0; i < counts.size(); ++i) {
      chats.push_back(chat(ids[i], std::string("Чат ") + ids[i], counts[i]));
    }
    chats[1].Muted = true;
    return chats;
  };
  list(withUnread({0, 2, 0, 1, 3}));
  struct Step {
    const char* key;
    std::string opens;
  };
  const Step steps[] = {{"u", "d"}, {"u", "e"}, {"г", "d"}};
  m->focusOn(Focus::kList);
  for (const auto& step : steps) {  // one after the other: the keys stay in the list
    EXPECT_EQ(labels(key(step.key)), V{"loadMsgs:" + step.opens}) << step.key;
    EXPECT_EQ(m->conv.chatID(), step.opens);
    EXPECT_EQ(m->list.selected()->ID, step.opens);
    EXPECT_EQ(m->mode().focus, Focus::kList);
    EXPECT_EQ(m->conv.field().value(), "");
  }
  key("tab");
  EXPECT_EQ(m->mode().focus, Focus::kField);
  // From message selection too; then only the muted chat is left.
  page("d", {message("x", "u_anya", kNow, "x")});
  list(withUnread({0, 2, 0, 0, 0}));
  m->focusOn(Focus::kField);
  key("tab");
  ASSERT_EQ(m->mode().focus, Focus::kMessages);
  EXPECT_EQ(labels(key("u")), V{"loadMsgs:b"});
  EXPECT_EQ(m->mode().focus, Focus::kMessages);
  // Only the open chat has something: it is opened again.
  m->focusOn(Focus::kList);
  m->list.select(0);
  EXPECT_EQ(labels(key("u")), V{"loadMsgs:b"});
  list(withUnread({0, 0, 0, 0, 0}));
  m->focusOn(Focus::kList);
  EXPECT_EQ(labels(key("u")), V{"statusClear:" + std::to_string(m->status.seq + 1)});
  EXPECT_EQ(m->status.text, "Нет непрочитанных");
  list({});
  EXPECT_EQ(labels(key("u")).size(), 1u);
}

// A chat opened by u from message selection: its page selects the last
// message, so that r, as the hint says, answers it.
TEST_F(Keys, NextUnreadFromTheMessagesSelectsOnceThePageComes) {
  list({chat("a", "Аня"), chat("b", "Олег", 2)});
  m->openChat("a");
  page("a", {message("x", "u_anya", kNow, "x")});
  key("tab");
  ASSERT_EQ(m->mode().focus, Focus::kMessages);
  key("u");
  EXPECT_EQ(m->conv.selected(), nullptr);  // nothing loaded yet
  page("b", {message("y", "u_anya", kNow, "y"), message("z", "u_anya", kNow, "z")});
  ASSERT_NE(m->conv.selected(), nullptr);
  EXPECT_EQ(m->conv.selected()->ID, "z");
  key("r");
  ASSERT_TRUE(m->conv.replyTo().has_value());
  EXPECT_EQ(m->conv.replyTo()->ID, "z");
}

TEST_F(Keys, NotificationToggleSavesEachTime) {
  key("n");
  EXPECT_EQ(m->status.text, "🔕 Уведомления выключены");
  key("n");
  EXPECT_EQ(m->status.text, "🔔 Уведомления включены");
  EXPECT_EQ(saved, (std::vector<bool>{false, true}));
}

TEST_F(Keys, RefreshAndListMoves) {
  // With the socket down, r also has it try again at once.
  int redials = 0;
  hooks.reconnectLive = [&] { ++redials; };
  EXPECT_EQ(labels(key("r")), (V{"loadChats", "statusClear:1"}));
  EXPECT_EQ(m->status.text, "Обновляю… · подключаюсь заново");
  EXPECT_EQ(redials, 1);
  update(wsStateMsg{true});
  m->openChat("a");
  m->focusOn(Focus::kList);
  // While the loads are on their way a second r waits for them, once.
  EXPECT_EQ(labels(key("r")), V{"statusClear:2"});
  EXPECT_EQ(m->status.text, "Обновляю…");
  EXPECT_EQ(redials, 1);  // online: the socket is left as it is
  const PackedChats same = m->list.chats();
  EXPECT_EQ(labels(update(chatsMsg{same, std::nullopt, 1})), V{"loadChats"});
  // The page's next load keeps 250 ms from the last.
  EXPECT_EQ(labels(update(msgsMsg{"a", nullptr, std::nullopt, 1})), V{"pageDue"});
  clockNow += std::chrono::milliseconds(250);
  EXPECT_EQ(labels(update(loadDueMsg{LoadKind::kPage, clockNow})), V{"loadMsgs:a"});
  update(chatsMsg{same, std::nullopt, 2});
  update(msgsMsg{"a", nullptr, std::nullopt, 2});
  clockNow += std::chrono::seconds(1);
  EXPECT_EQ(labels(key("r")), (V{"loadChats", "loadMsgs:a", "statusClear:3"}));

  m->list.select(0);
  key("pgdown");
  EXPECT_EQ(m->list.selection(), 4);
  m->list.select(2);
  key("pgup");
  EXPECT_EQ(m->list.selection(), 0);
  key("G");
  EXPECT_EQ(m->list.selection(), 4);
  key("g");
  EXPECT_EQ(m->list.selection(), 0);
  key("k");
  EXPECT_EQ(m->list.selection(), 0);

  list({});
  key("G");
  EXPECT_FALSE(m->list.selected().has_value());
  key("j");
  EXPECT_FALSE(m->list.selected().has_value());
  EXPECT_EQ(labels(key("enter")), V{});
  list({chat("a", "Аня")});
  EXPECT_EQ(m->list.selection(), 0);
}

TEST_F(Keys, WheelAndPressesByColumn) {
  openWithMessages(40);
  m->focusOn(Focus::kList);
  m->list.select(2);
  m->conv.scrollBy(10 - m->conv.viewport().yOffset());
  click(32, 5, term::MouseButton::kWheelDown);  // list width 33 at 100 columns
  EXPECT_EQ(m->list.selection(), 3);
  click(33, 5, term::MouseButton::kWheelDown);
  EXPECT_EQ(m->conv.viewport().yOffset(), 13);
  click(33, 5, term::MouseButton::kWheelUp);
  EXPECT_EQ(m->conv.viewport().yOffset(), 10);
  click(0, 5, term::MouseButton::kWheelUp);
  EXPECT_EQ(m->list.selection(), 2);

  ASSERT_EQ(m->list.top(), 0);
  struct Case {
    int y;
    std::string opens;
  };
  const Case cases[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "b"}, {4, "b"}, {9, "e"}, {11, ""}};
  for (const auto& c : cases) {
    const auto got = labels(click(5, c.y));
    EXPECT_EQ(got, c.opens.empty() ? V{} : V{"loadMsgs:" + c.opens}) << c.y;
  }
  // Releases and motion do nothing; a press on the conversation side focuses the field.
  m->focusOn(Focus::kList);
  term::MouseMsg release;
  release.x = 5;
  release.y = 1;
  release.button = term::MouseButton::kLeft;
  release.action = term::MouseAction::kRelease;
  EXPECT_EQ(labels(update(release)), V{});
  click(60, 10);
  EXPECT_EQ(m->mode().focus, Focus::kField);
  EXPECT_TRUE(m->conv.field().focused());
}

// Presses are checked against the drawn frame: a press on either line of
// a chat drawn in the list opens that chat, with and without the search
// line and under either overlay; the header, the search line and the lines
// below the last chat open nothing.
TEST_F(Keys, PressesOpenTheChatDrawnUnderThem) {
  size(100, 12);
  const std::pair<std::string, std::string> titles[] = {
      {"Аня", "a"}, {"Олег", "b"}, {"Команда", "c"}, {"Мама", "d"}, {"Лена", "e"}};
  for (const bool searchLine : {false, true}) {
    for (const Overlay overlay : {Overlay::kNone, Overlay::kHelp, Overlay::kSignOut}) {
      m->setMode({});
      if (searchLine) key("/");
      const std::vector<std::string> frame = screen();
      m->showOverlay(overlay);
      std::string above;  // the chat whose title is on the line above
      for (int y = 0; y < static_cast<int>(frame.size()); ++y) {
        const std::string pane = frame[static_cast<std::size_t>(y)].substr(
            0, frame[static_cast<std::size_t>(y)].find("│"));
        std::string drawn;
        for (const auto& [title, id] : titles) {
          if (pane.find(title) != std::string::npos) drawn = id;
        }
        if (drawn.empty() && pane.find("привет") != std::string::npos) drawn = above;
        above = pane.find("привет") == std::string::npos ? drawn : std::string();
        EXPECT_EQ(labels(click(5, y)), drawn.empty() ? V{} : V{"loadMsgs:" + drawn})
            << "line " << y << (searchLine ? ", search line" : "") << ", overlay "
            << static_cast<int>(overlay);
        EXPECT_EQ(m->mode().overlay, overlay);
        EXPECT_EQ(m->mode().searching, searchLine);
      }
      // The conversation side, a chat being open now: the field.
      m->focusOn(Focus::kList);
      click(60, 5);
      EXPECT_EQ(m->mode().focus, Focus::kField);
    }
  }
}

// With no chat open the conversation side has no field: a press there
// once focused a field that is never drawn, and the list stopped taking
// its keys.
TEST_F(Keys, PressOnTheConversationSideWithNoChatOpenDoesNothing) {
  ASSERT_TRUE(m->conv.chatID().empty());
  EXPECT_EQ(labels(click(80, 10)), V{});
  EXPECT_EQ(m->mode().focus, Focus::kList);
  EXPECT_FALSE(m->conv.field().focused());
  key("j");
  EXPECT_EQ(m->list.selection(), 1);
  EXPECT_EQ(labels(key("enter")), V{"loadMsgs:b"});
}

TEST_F(Keys, NarrowScreenWithAChatOpenIsAllConversation) {
  size(60, 30);
  openWithMessages(40);
  m->conv.scrollBy(5 - m->conv.viewport().yOffset());
  m->focusOn(Focus::kList);
  click(1, 1, term::MouseButton::kWheelDown);
  EXPECT_EQ(m->conv.viewport().yOffset(), 8);
  EXPECT_EQ(labels(click(1, 1)), V{});
  EXPECT_EQ(m->mode().focus, Focus::kField);
}

// The search line sits above the list: a press opens the chat drawn under
// the pointer, and one on the search line opens nothing.
TEST_F(Keys, PressDuringSearchOpensTheChatUnderThePointer) {
  key("/");
  key("о");  // Олег and Команда
  const auto shown = screen();
  ASSERT_NE(shown[2].find("Олег"), std::string::npos) << shown[2];
  ASSERT_NE(shown[4].find("Команда"), std::string::npos) << shown[4];
  EXPECT_EQ(labels(click(5, 1)), V{});  // the search line
  EXPECT_EQ(labels(click(5, 2)), V{"loadMsgs:b"});
  EXPECT_EQ(labels(click(5, 5)), V{"loadMsgs:c"});
  EXPECT_EQ(labels(click(5, 6)), V{});
  EXPECT_TRUE(m->list.searching());  // the keys still go to the search field
}

// Below the last chat the pane can hold, the status line included, no chat
// is drawn, so a press there opens none.
TEST_F(Keys, PressBelowTheDrawnRowsOpensNothing) {
  std::vector<Chat> many;
  for (int i = 0; i < 40; ++i)
    many.push_back(chat("c" + std::to_string(i), "Чат " + std::to_string(i)));
  list(many);
  screen();  // 30 lines: 14 chats drawn on lines 1 to 28
  EXPECT_EQ(labels(click(5, 27)), V{"loadMsgs:c13"});
  EXPECT_EQ(labels(click(5, 28)), V{"loadMsgs:c13"});
  EXPECT_EQ(labels(click(5, 29)), V{});
}

}  // namespace
}  // namespace nemta::tui::testing

namespace nemta::tui::testing {
namespace {

// A Russian-layout key does what the Latin key on its place does, wherever
// keys are commands: the same commands come back and the same screen is
// drawn, from the chat list and from message selection.
class RussianLayout : public Keys {
 protected:
  struct Outcome {
    V labels;
    std::vector<std::string> screen;
  };
  Outcome press(bool selecting, const std::string& k) {
    SetUp();
    if (selecting) {
      openWithMessages(3);
      key("tab");
    } else {
      key("j");  // away from the first chat, so "g" and "k" show
    }
    Outcome o{labels(key(k)), {}};
    o.screen = screen();
    return o;
  }
};

TEST_F(RussianLayout, CommandKeysWorkWithEitherLayout) {
  const std::vector<std::pair<std::string, std::string>> twins = {
      {"й", "q"}, {"о", "j"}, {"л", "k"}, {"п", "g"}, {"П", "G"}, {"д", "l"}, {"к", "r"},
      {"т", "n"}, {"Д", "L"}, {"н", "y"}, {"ш", "i"}, {"щ", "o"}, {".", "/"}, {",", "?"}};
  for (bool selecting : {false, true}) {
    for (const auto& [russian, latin] : twins) {
      const Outcome r = press(selecting, russian);
      const Outcome l = press(selecting, latin);
      EXPECT_EQ(r.labels, l.labels) << russian << (selecting ? " in selection" : " in the list");
      EXPECT_EQ(r.screen, l.screen) << russian << (selecting ? " in selection" : " in the list");
    }
  }
  // And they do something there: "о" moves, "д" opens, "й" quits.
  press(false, "о");
  EXPECT_EQ(m->list.selection(), 2);
  press(false, "д");
  EXPECT_EQ(m->conv.chatID(), "b");
  EXPECT_EQ(press(true, "й").labels, V{"quit"});
  press(true, "к");
  ASSERT_TRUE(m->conv.replyTo().has_value());
  EXPECT_EQ(m->conv.replyTo()->ID, "m2");
}

TEST_F(RussianLayout, FieldsKeepEveryLetterAsText) {
  m->openChat("a");
  for (const char* k : {"п", "р", "и", "в", "е", "т", ".", ",", "й", "Д"})
    key(k);
  EXPECT_EQ(m->conv.field().value(), "привет.,йД");
  EXPECT_EQ(m->mode().focus, Focus::kField);

  SetUp();
  key("/");
  for (const char* k : {"п", "р", "и", "в", "е", "т"})
    key(k);
  EXPECT_EQ(m->list.filter().value(), "привет");
  EXPECT_TRUE(m->list.searching());
}

TEST_F(RussianLayout, SignOutQuestionKeepsItsOwnAnswers) {
  key("Д");  // asks, as "L" does
  EXPECT_EQ(m->mode().overlay, Overlay::kSignOut);
  EXPECT_EQ(labels(key("д")), V{"logout"});  // "да", not "l"
  key("Д");
  const Cmd no = key("н");  // not "y"
  EXPECT_EQ(labels(no), V{"statusClear:" + std::to_string(m->status.seq)});
  EXPECT_EQ(m->status.text, "Выход отменён");
}

}  // namespace
}  // namespace nemta::tui::testing

namespace nemta::tui::testing {
namespace {

class Links : public Keys {
 protected:
  void selectOnly(const std::string& text) {
    m->openChat("a");
    page("a", {message("m1", "u_anya", kNow, text)});
    key("tab");
  }
};

TEST_F(Links, OOpensTheFirstAddressOfTheSelectedMessage) {
  std::vector<std::string> opened;
  hooks.desktop.openLink = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  selectOnly("вот (https://a.example/x?y=1), и http://b.example");
  for (const char* k : {"o", "щ"}) {
    const Cmd c = key(k);
    const V want = {"open:https://a.example/x?y=1", "statusClear:" + std::to_string(m->status.seq)};
    ASSERT_EQ(labels(c), want) << k;
    EXPECT_EQ(m->status.text, "Открываю ссылку");
    (void)outcome(members(c)[0]);
  }
  EXPECT_EQ(opened, (V{"https://a.example/x?y=1", "https://a.example/x?y=1"}));

  // No opener on the machine: said, with the address.
  hooks.desktop.openLink = [](const std::string&) { return false; };
  const Cmd failing = key("o");
  std::optional<Msg> failed = outcome(members(failing)[0]);
  ASSERT_TRUE(failed);
  update(std::move(*failed));
  EXPECT_EQ(m->status.text, "Не удалось открыть ссылку: https://a.example/x?y=1");

  SetUp();
  selectOnly("javascript:alert(1) и ftp://x");
  const Cmd none = key("o");
  EXPECT_EQ(labels(none), V{"statusClear:" + std::to_string(m->status.seq)});
  EXPECT_EQ(m->status.text, "В сообщении нет ссылки");
  // In the message field "o" is a letter.
  key("i");
  key("o");
  EXPECT_EQ(m->conv.field().value(), "o");
}

TEST_F(Links, YCopiesTheTextThroughTheTerminal) {
  selectOnly("привет\nмир");
  const Cmd c = key("y");
  EXPECT_EQ(m->status.text, "Текст: привет\nмир");  // as before: the bottom line makes it safe
  // One OSC 52 sequence for the clipboard "c": "привет\nмир" in base64.
  EXPECT_EQ(emitted(carried(c)), "\x1b]52;c;0L/RgNC40LLQtdGCCtC80LjRgA==\x07");

  // A text's own escape sequences never go along: the payload is base64 of
  // the text with its controls replaced.
  SetUp();
  selectOnly("a\x1b]52;c;eA==\x07b");
  const std::string bytes = emitted(carried(key("y")));
  ASSERT_TRUE(bytes.starts_with("\x1b]52;c;") && bytes.ends_with("\x07"));
  EXPECT_EQ(bytes.find_first_of("\x1b\x07", 1), bytes.size() - 1);

  SetUp();
  selectOnly(std::string(64 * 1024 + 1, 'x'));
  EXPECT_EQ(emitted(carried(key("y"))), "");  // too long to copy; the status as always
  EXPECT_EQ(m->status.text, "Текст: " + std::string(59, 'x') + "…");
}

// Where the system has a clipboard of its own (Windows), the text goes
// there as well, and a failure is said instead of passing for a copy.
TEST_F(Links, YCopiesOntoTheSystemClipboardWhereThereIsOne) {
  std::vector<std::string> copied;
  std::optional<std::string> refuse;
  hooks.desktop.copyText = [&](const std::string& text) -> std::expected<void, std::string> {
    if (refuse) return std::unexpected(*refuse);
    copied.push_back(text);
    return {};
  };
  selectOnly("привет\nмир\x1b[31m");
  Cmd c = carried(key("y"));
  // The clipboard's work first, then the terminal's bytes.
  const std::vector<Cmd> clipboard = members(members(c)[1]);
  ASSERT_EQ(clipboard.size(), 2u);
  EXPECT_FALSE(outcome(clipboard[0]));
  EXPECT_EQ(copied, V{"привет\nмир\uFFFD[31m"});
  EXPECT_NE(emitted(c), "");  // and through the terminal, for a terminal over SSH

  refuse = "буфер обмена занят другой программой (5)";
  c = carried(key("y"));
  std::optional<Msg> failed = outcome(members(members(c)[1])[0]);
  ASSERT_TRUE(failed);
  update(std::move(*failed));
  EXPECT_EQ(m->status.text,
            "⚠ Не удалось скопировать текст: буфер обмена занят другой программой (5)");
}

TEST_F(Links, MessagesDrawTheirAddressesAsLinks) {
  size(100, 30);
  m->openChat("a");
  page("a", {message("m1", "u_anya", kNow, "смотри https://a.example/путь?q=1 и всё")});
  const std::string raw = m->View();
  // The text reads as before; the address is one link with an id.
  EXPECT_NE(plain(raw).find("смотри https://a.example/путь?q=1 и всё"), std::string::npos);
  const auto open = raw.find("\x1b]8;id=");
  ASSERT_NE(open, std::string::npos);
  EXPECT_NE(
      raw.find(";https://a.example/%D0%BF%D1%83%D1%82%D1%8C?q=1\x1b\\https://a.example/путь?q=1"
               "\x1b]8;;\x1b\\"),
      std::string::npos);

  // A message's escape sequences never become links or reach the frame.
  page("a", {message("m2", "u_anya", kNow, "http://a\x1b]8;;x\x07 javascript:alert(1)")});
  const std::string hostile = m->View();
  EXPECT_EQ(hostile.find("\x07"), std::string::npos);
  EXPECT_EQ(hostile.find("javascript:alert(1)\x1b]8;;"), std::string::npos);
}

}  // namespace
}  // namespace nemta::tui::testing
