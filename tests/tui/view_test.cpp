// What the screen draws: geometry, the bottom line, the help box, the chat
// list pane, the conversation pane, dates and durations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "fixture.hpp"
#include "style/color.hpp"
#include "style/symbols.hpp"
#include "style/theme.hpp"
#include "text/case.hpp"
#include "tui/help.hpp"
#include "tui/styles.hpp"

namespace nemta::tui::testing {
namespace {

// Counts terminal cells, not bytes: "中" takes three UTF-8 bytes but two cells, so size() of a
// string says nothing about its place on the screen.
int cells(const std::string& s) {
  return text::displayWidth(s);
}

// The colour functions read the process-wide profile and background setting, so the test sets
// both, then asks each function for the SGR parameters it yields with 16 colours.
TEST(Palette, SixteenColoursNeverDrawInTheBackgroundsOwnColour) {
  // What the divider, the rules, the dim texts and the selection become with
  // 16 colours (tmux's TERM=screen, the Linux console, Windows' cells): on a
  // dark background nothing is black, on a light one nothing bright white.
  const style::Profile profile = style::profile();
  // Both settings are kept here and put back at the end, since they outlive this test. The checks
  // in between are EXPECT, not ASSERT, so a failed one still reaches the restoring lines.
  const bool dark = style::hasDarkBackground();
  style::setProfile(style::Profile::kAnsi16);
  struct Case {
    bool dark;
    std::string line, dim, selection, accent;
  };
  // In SGR, 30 is black and 97 bright white; neither appears as a foreground. 90 is bright black
  // and 37 plain white, while 100 and 47 are their background forms. The divider and the selection
  // change with the background; the dim text and the accent keep 90 and 94.
  for (const Case& c : {Case{true, "90", "90", "100", "94"}, Case{false, "37", "90", "47", "94"}}) {
    style::setDarkBackground(c.dark);
    EXPECT_EQ(style::foregroundParams(lineColor()), c.line) << c.dark;
    EXPECT_EQ(style::foregroundParams(dimColor()), c.dim) << c.dark;
    EXPECT_EQ(style::backgroundParams(selectionBg()), c.selection) << c.dark;
    EXPECT_EQ(style::foregroundParams(accentColor()), c.accent) << c.dark;
  }
  style::setDarkBackground(dark);
  style::setProfile(profile);
}

// Until a size has arrived there is nothing to lay out against, so View() gives an empty string
// rather than a frame of guessed size.
TEST_F(Screen, NothingBeforeTheFirstSize) {
  EXPECT_EQ(m->View(), "");
}

// From 80 columns up, list + one divider column + chat add up to the width: 26 + 1 + 53 = 80. The
// list takes a third rounded down (100 / 3 = 33) until 38, where it stays: 150 columns leave 111
// to the chat. At 79 the one pane has the full width.
TEST_F(Screen, ColumnSplit) {
  struct Case {
    int w, list, chat;
    bool two;
  };
  const Case cases[] = {
      {79, 26, 79, false}, {80, 26, 53, true},   {100, 33, 66, true},
      {114, 38, 75, true}, {150, 38, 111, true},
  };
  for (const auto& c : cases) {
    size(c.w, 30);
    EXPECT_EQ(m->twoPane(), c.two) << c.w;
    if (c.two) {
      // The list's width is compared only with two panes; the 26 in the 79-column case is a filler
      // that nothing reads.
      EXPECT_EQ(m->screenLayout().list.width, c.list) << c.w;
    }
    EXPECT_EQ(m->screenLayout().chat.width, c.chat) << c.w;
    EXPECT_EQ(m->conv.viewport().width(), c.chat) << c.w;
    // Four of the chat's cells are not the field's, so any change to the prompt or the padding
    // around it has to change this difference too.
    EXPECT_EQ(m->conv.field().width(), c.chat - 4) << c.w;
    for (const auto& line : screen())
      EXPECT_EQ(cells(line), c.w) << c.w << ": " << line;
    EXPECT_EQ(screen().size(), 30u);
  }
  size(80, 30);
  list({chat("a", "A")});
  for (const auto& line : screen()) {
    // Lines without a divider, such as the header and the bottom line, have no list part to
    // measure. find() gives a byte offset, so the part before it is cut out and measured in cells.
    if (line.find("│") == std::string::npos) continue;
    EXPECT_EQ(cells(line.substr(0, line.find("│"))), 26) << line;  // the divider after the list
  }
}

TEST_F(Screen, ViewportHeightWhileReplying) {
  size(100, 8);
  EXPECT_EQ(m->conv.viewport().height(), 2);  // 8 - 6
  m->conv.replyTo(Message());
  size(m->frame.w, m->frame.h);  // laid out again, as after any message
  EXPECT_EQ(m->conv.viewport().height(), 1);
  size(100, 30);
  EXPECT_EQ(m->conv.viewport().height(), 23);
}

// In a low pane the history gives up its lines first and the field's line
// goes last, so what is typed stays in sight.
TEST_F(Screen, TheFieldIsTheLastLineToGo) {
  // The chat is opened before its page arrives, and the field gets both text and focus, because in
  // 40 columns only one pane is drawn and it must be the conversation.
  list({chat("a", "Аня")});
  m->openChat("a");
  page("a", {message("1", "u_anya", kNow, "привет")});
  m->conv.field().setValue("пишу");
  m->focusOn(Focus::kField);
  struct Case {
    int h;
    bool replying;
    std::vector<std::string> pane;  // the conversation's lines, trimmed
  };
  // Two rows go to the header and the bottom line, so height 8 leaves six for the pane. Going
  // down, the history loses its older line first, then goes; next the lower rule, the upper rule
  // and the title. With a reply the bar outlives both rules: at height 5 the pane is title, bar,
  // field.
  const std::vector<Case> cases = {
      {8, false, {"Аня", "─", "Аня 12:00", "привет", "─", "› пишу"}},
      {7, false, {"Аня", "─", "привет", "─", "› пишу"}},
      {6, false, {"Аня", "─", "─", "› пишу"}},
      {5, false, {"Аня", "─", "› пишу"}},
      {4, false, {"Аня", "› пишу"}},
      {3, false, {"› пишу"}},
      {6, true, {"Аня", "↪ Ответ", "─", "› пишу"}},
      {5, true, {"Аня", "↪ Ответ", "› пишу"}},
  };
  for (const Case& c : cases) {
    // Each case starts without the reply of the one before; size() comes after replyTo() so that
    // the rows are shared out with the bar counted.
    m->conv.cancelReply();
    if (c.replying) m->conv.replyTo(message("1", "u_anya", kNow, "привет"));
    size(40, c.h);
    std::vector<std::string> pane;
    const auto s = screen();
    ASSERT_EQ(s.size(), static_cast<std::size_t>(c.h)) << c.h;
    // The first and last screen lines are skipped, being the header and the bottom line. Blank
    // lines are dropped as well, so the table checks which parts remain and in what order, not
    // their exact rows.
    for (std::size_t y = 1; y + 1 < s.size(); ++y) {
      const std::string line(text::trimSpace(s[y]));
      if (line.empty()) continue;
      pane.push_back(line);
    }
    // ASSERT because the loop below indexes c.pane with the size of pane; with unequal sizes it
    // would read past the end.
    ASSERT_EQ(pane.size(), c.pane.size()) << c.h << " " << c.replying;
    for (std::size_t i = 0; i < pane.size(); ++i)
      EXPECT_TRUE(pane[i].starts_with(c.pane[i])) << c.h << " " << c.replying << ": " << pane[i];
  }
}

// A list resized taller fills its rows from above instead of leaving
// empty rows under the last chat.
TEST_F(Screen, AResizedListFillsItsRows) {
  // Each chat takes two lines, so a 14-row screen holds (14 - 2) / 2 = 6 of them and an 8-row
  // screen 3.
  std::vector<Chat> six;
  for (int i = 0; i < 6; ++i)
    six.push_back(chat("c" + std::to_string(i), "Чат " + std::to_string(i)));
  size(40, 14);  // six rows
  list(six);
  // The cursor goes to the last chat, so in three rows the list has to scroll to 6 - 3 = 3.
  // Growing back must undo this: with top still 3, only chats 3 to 5 would be drawn, above three
  // empty rows.
  key("G");
  size(40, 8);  // three rows
  EXPECT_EQ(m->list.top(), 3);
  size(40, 14);
  EXPECT_EQ(m->list.top(), 0);
  const auto s = screen();
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(s[static_cast<std::size_t>(1 + 2 * i)].find("Чат " + std::to_string(i)),
              std::string::npos)
        << i;
}

TEST_F(Screen, HeaderShowsHandleSocketAndBell) {
  size(60, 10);
  // 60 = padding 1 + left 13 + gap 28 + right 17 + padding 1
  EXPECT_EQ(screen()[0], " Nemta  @vanya" + std::string(28, ' ') + "○ без сокета  🔔  ");
  update(wsStateMsg{true});
  m->session.notify = false;
  const std::string h = screen()[0];
  EXPECT_TRUE(h.ends_with("● онлайн  🔕  ")) << h;
  EXPECT_EQ(cells(h), 60);
  // A console of one UTF-16 unit a cell: the stand-ins, on and off unlike.
  style::useStandInSymbols(true);
  EXPECT_TRUE(screen()[0].ends_with("● онлайн  ×  ")) << screen()[0];
  m->session.notify = true;
  EXPECT_TRUE(screen()[0].ends_with("● онлайн  ♪  ")) << screen()[0];
  EXPECT_EQ(cells(screen()[0]), 60);
  style::useStandInSymbols(false);
  // Too narrow for both parts: the gap stays one blank and the bar is cut
  // at its line, so the frame below keeps its place.
  size(20, 10);
  EXPECT_TRUE(screen()[0].starts_with(" Nemta  @vanya ●"));
  EXPECT_EQ(cells(screen()[0]), 20);
  EXPECT_EQ(screen().size(), 10u);
}

// States are piled up and not taken back, so each step shows the newer one winning: search over
// focus, a status text over search, the sign-out question over the status.
TEST_F(Screen, BottomLinePrecedence) {
  size(200, 10);
  // Draws a new frame at each call, so every check sees the model as it is at that moment.
  auto bottom = [&] { return screen().back(); };
  EXPECT_TRUE(bottom().starts_with(" ↑↓ — чаты · Enter — открыть · / — поиск"));
  m->focusOn(Focus::kMessages);
  EXPECT_TRUE(bottom().starts_with(" ↑↓ — сообщение · r — ответить"));
  m->focusOn(Focus::kField);
  EXPECT_TRUE(bottom().starts_with(" Enter — отправить · Tab — к сообщениям"));
  m->setSearching(true);
  EXPECT_TRUE(bottom().starts_with(" Enter — открыть · Esc — сбросить поиск"));
  m->setStatus("Обновляю…");
  EXPECT_TRUE(bottom().starts_with(" Обновляю…  "));
  m->showOverlay(Overlay::kSignOut);
  EXPECT_TRUE(bottom().starts_with(" Выйти из аккаунта Nemta на этом компьютере?"));
  size(30, 10);
  // The text is cut to 29 cells and the ellipsis takes the thirtieth.
  EXPECT_EQ(bottom(), " Выйти из аккаунта Nemta на э…");
  EXPECT_EQ(cells(bottom()), 30);
}

TEST_F(Screen, TheSignOutQuestionCountsTheDraftsThatGo) {
  size(220, 10);
  const std::string question = " Выйти из аккаунта Nemta на этом компьютере? ";
  const std::string keys = " y — да · любая другая клавиша — отмена";
  list({chat("a", "Аня"), chat("b", "Олег"), chat("c", "Мама")});
  struct Case {
    std::vector<std::string> drafted;  // chats left with text in the field
    std::string open;                  // the chat open, with "текст" in its field
    std::string said;
  };
  const Case cases[] = {
      {{}, "", ""},
      {{"a"}, "", "Удалится и 1 черновик. "},
      {{"a", "b"}, "", "Удалятся и 2 черновика. "},
      {{"a", "b"}, "c", "Удалятся и 3 черновика. "},
      {{"a"}, "a", "Удалится и 1 черновик. "},  // the same chat's, once
  };
  for (const Case& c : cases) {
    for (const char* id : {"a", "b", "c"}) {
      m->openChat(id);
      const bool drafted = std::ranges::find(c.drafted, id) != c.drafted.end();
      m->conv.field().setValue(drafted ? "черновик" : "");
    }
    m->openChat(c.open.empty() ? "a" : c.open);
    if (!c.open.empty()) m->conv.field().setValue("текст");
    if (c.open.empty()) m->closeChat();
    m->setMode({Focus::kList, false, Overlay::kSignOut});
    const std::string bottom = screen().back();
    EXPECT_EQ(bottom.substr(0, bottom.find_last_not_of(' ') + 1), question + c.said + keys)
        << c.said;
  }
}

// The bottom line's keys are made from the bindings; every text is
// compared whole.
TEST_F(Screen, HintsAreTheBindingsTexts) {
  size(220, 10);
  struct Case {
    Mode mode;
    std::string bottom;
  };
  const Case cases[] = {
      {{},
       " ↑↓ — чаты · Enter — открыть · / — поиск · n — уведомления · L — выйти · ? — клавиши · q — "
       "выход"},
      {{Focus::kField},
       " Enter — отправить · Tab — к сообщениям · Esc — к чатам · PgUp/PgDn — листать · Ctrl+C — "
       "выход"},
      {{Focus::kMessages},
       " ↑↓ — сообщение · r — ответить · Esc — к полю ввода · y — копировать · o — ссылка · / — "
       "найти · ? — клавиши"},
      {{Focus::kList, true}, " Enter — открыть · Esc — сбросить поиск"},
      {{Focus::kField, true}, " Enter — открыть · Esc — сбросить поиск"},
      {{Focus::kList, false, Overlay::kSignOut},
       " Выйти из аккаунта Nemta на этом компьютере?  y — да · любая другая клавиша — отмена"},
  };
  for (const auto& c : cases) {
    m->setMode(c.mode);
    const std::string bottom = screen().back();
    EXPECT_EQ(bottom.substr(0, bottom.find_last_not_of(' ') + 1), c.bottom);
  }
}

TEST(KeyLabel, KeysAsKeyboardsPrintThem) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"j down", "j ↓"},
      {"enter l right", "Enter l →"},
      {"G end ctrl+end", "G End Ctrl+End"},
      {"tab shift+tab", "Tab Shift+Tab"},
      {"alt+e alt+у", "Alt+E"},  // the Russian layout's key is left out
      {"y Y д Д enter", "y Y Enter"},
      {"pgup ctrl+u", "PgUp Ctrl+U"},
      {"", "другая клавиша"},
      {"?", "?"},
  };
  for (const auto& [keys, label] : cases)
    EXPECT_EQ(keyLabel(*term::KeySet::parse(keys)), label) << keys;
}

// Every binding of every table is a line of the help, with its keys and
// what they do; a hint and its help line are one row of a table.
TEST_F(Screen, TheHelpHoldsEveryBinding) {
  const std::vector<HelpLine> lines = helpLines({});
  for (const HelpSection& section : helpSections()) {
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const HelpLine& l) {
      return l.heading && l.what == section.title;
    })) << section.title;
    const Binding* above = nullptr;
    for (const Binding& b : section.bindings) {
      EXPECT_FALSE(keyLabel(b.keys).empty()) << section.title;
      // A row with no text of its own is named after the keys of the row
      // above, whose text tells of both.
      if (b.help.empty()) {
        ASSERT_NE(above, nullptr) << section.title << ": " << keyLabel(b.keys);
        const std::string joined = keyLabel(above->keys) + " " + keyLabel(b.keys);
        EXPECT_TRUE(std::ranges::any_of(lines,
                                        [&](const HelpLine& l) {
                                          return !l.heading &&
                                                 l.keys.starts_with(keyLabel(above->keys)) &&
                                                 l.keys.find(joined) != std::string::npos &&
                                                 l.what == above->help;
                                        }))
            << section.title << ": " << keyLabel(b.keys);
        continue;
      }
      above = &b;
      // A row the system has no use for is neither bound nor named.
      const bool named = std::ranges::any_of(lines, [&](const HelpLine& l) {
        return !l.heading && l.keys.starts_with(keyLabel(b.keys)) && l.what == b.help;
      });
      EXPECT_EQ(named, available(b, {})) << section.title << ": " << keyLabel(b.keys);
    }
  }
  // What the old box left out is there now.
  for (const std::string_view keys : {"y", "o", "n", "N", "i Tab Shift+Tab Enter", "G End", "l",
                                      "PgUp Ctrl+U", "PgDn Ctrl+D", "Ctrl+W", "Alt+D", "F1"}) {
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const HelpLine& l) {
      return l.keys.find(keys) != std::string::npos;
    })) << keys;
  }
}

// What the system cannot do is neither bound nor named: no Ctrl+Z without
// job control, and where the console keeps Alt+Enter the field's new line
// is Ctrl+J alone (Shift+Enter comes as it).
TEST(KeyFacts, TheHelpAndTheBindingsFollowTheSystem) {
  const auto named = [](const KeyFacts& facts, std::string_view keys) {
    return std::ranges::any_of(helpLines(facts),
                               [&](const HelpLine& l) { return !l.heading && l.keys == keys; });
  };
  std::span<const Binding> field, everywhere;
  for (const HelpSection& s : helpSections()) {
    if (s.title == "Поле ввода") field = s.bindings;
    if (s.title == "Везде") everywhere = s.bindings;
  }
  const KeyFacts posix{true, true}, windows{false, false};
  EXPECT_TRUE(named(posix, "Ctrl+Z"));
  EXPECT_FALSE(named(windows, "Ctrl+Z"));
  EXPECT_NE(find(everywhere, *term::keyNamed("ctrl+z"), posix), nullptr);
  EXPECT_EQ(find(everywhere, *term::keyNamed("ctrl+z"), windows), nullptr);
  EXPECT_TRUE(named(posix, "Ctrl+J Alt+Enter"));
  EXPECT_FALSE(named(posix, "Ctrl+J"));
  EXPECT_TRUE(named(windows, "Ctrl+J"));
  EXPECT_FALSE(named(windows, "Ctrl+J Alt+Enter"));
  for (const KeyFacts& facts : {posix, windows}) {
    const Binding* b = find(field, *term::keyNamed("ctrl+j"), facts);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->help, facts.altEnter ? "новая строка" : "новая строка (и Shift+Enter)");
  }
  EXPECT_EQ(find(field, *term::keyNamed("alt+enter"), windows), nullptr);
  // Nor do the field's own rows name a key the console keeps.
  for (const HelpLine& l : helpLines(windows))
    EXPECT_EQ(l.keys.find("Alt+Enter"), std::string::npos) << l.keys;
}

// Too small for the whole help, the box stays inside the terminal and
// pages with the arrows, and says how; where it all fits, any key closes.
TEST_F(Screen, TheHelpPagesWhereTheTerminalIsSmall) {
  size(60, 20);
  key("?");
  auto shown = screen();
  ASSERT_EQ(shown.size(), 20u);
  for (const auto& line : shown)
    EXPECT_EQ(cells(line), 60) << line;
  EXPECT_NE(shown.front().find("╭"), std::string::npos);
  EXPECT_NE(shown.back().find("╰"), std::string::npos);
  const auto has = [&](std::string_view what) {
    return std::ranges::any_of(
        screen(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(has("Список чатов"));
  EXPECT_TRUE(has("↑↓ PgDn — листать"));
  EXPECT_TRUE(has("Esc — закрыть"));
  EXPECT_TRUE(has(" 1–12 из " + std::to_string(helpLines({}).size())));
  key("down");
  EXPECT_EQ(m->mode().overlay, Overlay::kHelp);
  EXPECT_TRUE(has(" 2–13 из "));
  key("pgdown");
  EXPECT_TRUE(has(" 14–25 из "));
  for (int i = 0; i < 20; ++i)
    key("pgdown");
  const std::string total = std::to_string(helpLines({}).size());
  EXPECT_TRUE(has("–" + total + " из " + total));
  EXPECT_TRUE(has(std::string(helpLines({}).back().what).substr(0, 20)));  // the last line
  key("x");
  EXPECT_EQ(m->mode().overlay, Overlay::kNone);
  // Shown again, it starts at its top.
  key("?");
  EXPECT_TRUE(has(" 1–12 из "));
  key("esc");

  size(220, 120);
  key("?");
  EXPECT_TRUE(has("Любая клавиша — закрыть"));
  key("down");
  EXPECT_EQ(m->mode().overlay, Overlay::kNone);
}

// At 70 columns the least needed hints go first, the help's last.
TEST_F(Screen, NarrowBottomLinesKeepTheHelpsKey) {
  size(70, 20);
  auto bottom = [&] {
    const std::string b = screen().back();
    return b.substr(0, b.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(bottom(), " ↑↓ — чаты · Enter — открыть · / — поиск · ? — клавиши");
  size(40, 20);
  EXPECT_EQ(bottom(), " ↑↓ — чаты · ? — клавиши");
  size(10, 20);
  EXPECT_EQ(bottom(), " ? — клав…");
}

// A chat left with Esc in one pane is closed: made wide again, the screen
// shows no conversation rather than its history without head or field.
TEST_F(Screen, AChatClosedInOnePaneLeavesNothingBehind) {
  size(100, 30);
  list({chat("a", "Аня")});
  m->openChat("a");
  page("a", {message("m1", "u_anya", kNow - 60, "привет от Ани")});
  size(60, 30);
  key("esc");
  size(100, 30);
  const std::vector<std::string> lines = screen();
  auto shows = [&](const std::string& text) {
    return std::ranges::any_of(
        lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_FALSE(shows("привет от Ани"));
  EXPECT_TRUE(shows("Выбери чат слева и нажми Enter"));
  m->openChat("a");  // and opened again, it is whole
  page("a", {message("m1", "u_anya", kNow - 60, "привет от Ани")});
  EXPECT_EQ(m->conv.head().Title, "Аня");
  EXPECT_TRUE(m->conv.field().focused());
}

TEST_F(Screen, HelpBoxIsCentred) {
  size(200, 100);
  m->showOverlay(Overlay::kHelp);
  const auto lines = screen();
  ASSERT_EQ(lines.size(), 100u);
  // The body, the title, the footer, two blank lines, the padding and the
  // border high; as wide as its widest line, both centred.
  const std::size_t height = helpLines({}).size() + 8;
  const std::size_t top = (100 - height) / 2;
  const std::size_t left = lines[top].find("╭");
  ASSERT_NE(left, std::string::npos);
  const std::string& first = lines[top];
  const int before = cells(first.substr(0, left));
  const int after = cells(first.substr(first.find("╮") + std::string("╮").size()));
  EXPECT_LE(std::abs(before - after), 1) << first;
  EXPECT_EQ(lines[top + height - 1].find("╰"), left);
  EXPECT_NE(lines[top + 2].find("Клавиши Nemta"), std::string::npos);
  EXPECT_NE(lines[top + 4].find("Список чатов"), std::string::npos);
  EXPECT_NE(lines[top + 5].find("j ↓"), std::string::npos);
  EXPECT_NE(lines[top + height - 3].find("Любая клавиша — закрыть"), std::string::npos);
}

// fit() pads short text, and cuts long text one cell early to make room for the ellipsis. A zero
// or negative width gives an empty string, so callers may pass a computed width that went below
// zero.
TEST_F(Screen, FitPadsCutsAndNeverSplitsWideCharacters) {
  EXPECT_EQ(fit("abc", 5), "abc  ");
  EXPECT_EQ(fit("abcdef", 4), "abc…");
  EXPECT_EQ(fit("abc", 0), "");
  EXPECT_EQ(fit("abc", -3), "");
  EXPECT_EQ(fit("ab", 1), "…");
  // The text is 6 cells wide and 3 are left beside the ellipsis. A second character would need 4,
  // so one is kept; the result is 3 cells and gets no blank to fill the fourth.
  EXPECT_EQ(fit("中文字", 4), "中…");
  // Escape sequences count as zero cells, so styled text is cut at the same letter as plain text.
  EXPECT_EQ(plain(fit("\x1b[1mabcdef\x1b[0m", 4)), "abc…");
}

// Before any list has arrived the pane says it is loading; a search without a match says that
// nothing was found. The search line takes the pane's first line and pushes the rest down by one,
// until Esc gives it back.
TEST_F(Screen, ListPaneStates) {
  size(40, 12);  // one pane, list height 10
  EXPECT_EQ(screen()[1], " Загружаю чаты…" + std::string(25, ' '));
  EXPECT_EQ(screen()[2], std::string(40, ' '));
  list({chat("a", "Аня")});
  search("zzz");
  EXPECT_TRUE(screen()[1].starts_with("/ zzz"));
  EXPECT_TRUE(screen()[2].starts_with(" Ничего не найдено"));
  key("esc");
  EXPECT_TRUE(screen()[1].find("Аня") != std::string::npos);  // no search line
}

TEST_F(Screen, ListRows) {
  size(40, 30);
  Chat online = chat("a", "Аня", 99);
  online.Peer = Peer{"u_anya", "anya", true};
  online.Pinned = true;
  Chat pinned = chat("b", "Олег", 100);
  pinned.Peer = Peer{"u_oleg", "oleg", false};
  pinned.Pinned = true;
  pinned.LastMine = true;
  Chat muted = chat("c", "Новости", 5);
  muted.Muted = true;
  Chat draft = chat("d", "Мама");
  // A draft replaces the preview along with its "Вы: " prefix, although LastMine is set, and its
  // line break becomes a blank so that the row stays one line high.
  draft.Draft = "Позвоню\nвечером";
  draft.LastMine = true;
  Chat empty = chat("e", "Пусто");
  empty.Preview = "";
  empty.LastMine = true;
  list({online, pinned, muted, draft, empty});
  const auto s = screen();
  // A row: its left part, blanks, its right part, 40 cells in all.
  auto row = [](const std::string& left, const std::string& right) {
    // Both parts together must fit in 40 cells. The cast turns a negative difference into a huge
    // count, and the string constructor would throw.
    return left + std::string(static_cast<std::size_t>(40 - cells(left) - cells(right)), ' ') +
           right;
  };
  EXPECT_EQ(s[1], row("▌ ● Аня", "11:00"));
  EXPECT_EQ(s[2], row("▌   привет", "99 "));
  EXPECT_EQ(s[3], row("  📌Олег", "11:00"));
  // 100 unread messages show as 99+, while the first chat's 99 is still written out.
  EXPECT_EQ(s[4], row("    Вы: привет", "99+ "));
  EXPECT_EQ(s[5], row("    Новости 🔕", "11:00"));
  EXPECT_EQ(s[7], row("    Мама", "11:00"));
  EXPECT_EQ(s[8], row("    Черновик: Позвоню вечером", ""));
  EXPECT_EQ(s[10], row("", ""));  // no "Вы: " before nothing
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(cells(s[static_cast<std::size_t>(i)]), 40) << i;

  // Styles that carry meaning: the bar in the accent, the selected row's
  // background, the muted badge's grey.
  const std::string raw = m->View();
  // These need the raw frame, because screen() gives the text without its styles. The expected
  // bytes hold the colours in full, so the test depends on a true-colour profile.
  EXPECT_NE(raw.find("\x1b[38;2;167;139;250m▌ "), std::string::npos);
  EXPECT_NE(raw.find("48;2;46;37;80"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[38;2;255;255;255;48;2;107;114;128m 5 "), std::string::npos);
}

// Rows kept from the list before are the rows a list taken whole draws.
TEST_F(Screen, ListRowsFollowEveryList) {
  auto with = [](Chat c, std::string preview, int unread) {
    c.Preview = std::move(preview);
    c.Unread = unread;
    return c;
  };
  const Chat a = chat("a", "Аня", 2);
  const Chat b = chat("b", "Олег");
  const Chat c = chat("c", "Новости", 1);
  // A list to take, or else something to do.
  struct Step {
    std::vector<Chat> list;
    std::function<void()> act = nullptr;
  };
  const Step steps[] = {
      {{a, b, c}},
      {{a, with(b, "новое", 1), c}},
      {{chat("d", "Мама", 1), a, with(b, "новое", 1), c}},
      {{}, [&] { key("j"); }},
      {{}, [&] { m->list.markRead("a"); }},
      {{chat("d", "Мама", 1), a, with(b, "новое", 1), c}},
      {{c, a}},
      {{}, [&] { size(60, 30); }},
      {{c, with(a, "ещё", 3)}},
      // A search kept over the lists: a chat as it was is found as before.
      {{}, [&] { search("о"); }},
      {{c, with(a, "ещё", 3), chat("e", "Оля", 1), b}},
      {{chat("e", "Оля", 1), c, with(a, "Олег звонил", 3), with(b, "новое", 2)}},
  };
  std::vector<std::vector<std::string>> screens[2];
  for (const bool whole : {false, true}) {
    SetUp();
    wholeLists = whole;
    size(40, 30);
    for (const Step& step : steps) {
      step.act ? step.act() : (void)list(step.list);
      screens[whole].push_back(screen());
    }
  }
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(screens[0][i], screens[1][i]) << "step " << i;
  EXPECT_NE(screens[0][4], screens[0][5]);   // the count read here is the service's again
  EXPECT_NE(screens[0][10], screens[0][9]);  // the search finds the chat that came
}

TEST_F(Screen, WithoutColoursTheSelectedChatIsInReverseVideo) {
  const style::Profile profile = style::profile();
  size(40, 30);
  for (const auto p : {style::Profile::kNoColor, style::Profile::kTrueColor}) {
    style::setProfile(p);
    list({chat("a", "Аня"), chat("b", "Олег" + std::to_string(static_cast<int>(p)))});
    const std::string raw = m->View();
    const bool reversed = p == style::Profile::kNoColor;
    EXPECT_EQ(raw.find("\x1b[7m") != std::string::npos, reversed) << raw;
    EXPECT_EQ(raw.find("48;2;46;37;80") != std::string::npos, !reversed);
  }
  style::setProfile(profile);
}

TEST_F(Screen, ListScrollsByTheLeastAmount) {
  std::vector<Chat> many;
  for (int i = 0; i < 30; ++i)
    many.push_back(chat("c" + std::to_string(i), "Чат " + std::to_string(i)));
  size(40, 23);  // list height 21: 10 rows and one blank line
  list(many);
  auto s = screen();
  EXPECT_TRUE(s[19].find("Чат 9") != std::string::npos);
  EXPECT_EQ(s[21], std::string(40, ' '));
  // Ten steps put the cursor on chat 10, one below the last visible, so the list moves by one and
  // no more.
  for (int i = 0; i < 10; ++i)
    key("j");
  s = screen();
  EXPECT_EQ(m->list.top(), 1);
  // The blank after the 1 matters: without it "Чат 10" would match as well.
  EXPECT_TRUE(s[1].find("Чат 1 ") != std::string::npos);
  key("g");
  screen();
  EXPECT_EQ(m->list.top(), 0);
  // With the search line the room is 20: still 10 rows, 21 lines in all.
  m->setSearching(true);
  EXPECT_EQ(screen().size(), 23u);
  // One line lower than before, 2 + 2 * 9 = 20, because the search line now takes the first.
  EXPECT_TRUE(screen()[20].find("Чат 9") != std::string::npos);
  size(40, 3);  // a pane of one line shows no rows
  EXPECT_EQ(screen()[1].find("Чат"), std::string::npos);
}

// The same day gives the time, less than six days back or any other day ahead gives the weekday,
// and older gives day and month. A zero timestamp means no time and draws nothing.
TEST_F(Screen, RelTime) {
  struct Case {
    std::int64_t ts;
    std::string want;
  };
  const Case cases[] = {
      {0, ""},
      {kNow - 3 * 3600 - 55 * 60, "08:05"},  // earlier today
      {kNow - kDay, "пн"},                   // yesterday
      {kNow - 5 * kDay - 23 * 3600, "ср"},   // 5 d 23 h ago
      {kNow - 6 * kDay, "09.12"},            // exactly 6 days
      {kNow + 2 * kDay, "чт"},               // the future, another day
  };
  for (const auto& c : cases)
    EXPECT_EQ(relTime(c.ts, kNow), c.want) << c.ts;
}

// "Yesterday" goes by the calendar and is tested before the year, so it also holds across a year's
// end. Other days name their year only when it differs from that of now.
TEST_F(Screen, DayLabels) {
  EXPECT_EQ(dayLabel(kNow, kNow), "Сегодня");
  EXPECT_EQ(dayLabel(kNow - kDay, kNow), "Вчера");
  EXPECT_EQ(dayLabel(kNow - 2 * kDay, kNow), "13 декабря");
  EXPECT_EQ(dayLabel(kNow - 400 * kDay, kNow), "10 ноября 2025");
  // 1 January 2027: 31 December is yesterday, 30 December shows its year.
  const std::int64_t newYear = 1798794000;
  EXPECT_EQ(dayLabel(newYear - kDay, newYear), "Вчера");
  EXPECT_EQ(dayLabel(newYear - 2 * kDay, newYear), "30 декабря 2026");
  // 1 March: the last of February is yesterday.
  const std::int64_t march = newYear + 59 * kDay;
  EXPECT_EQ(dayLabel(march - kDay, march), "Вчера");
  EXPECT_EQ(dayLabel(march - 30 * kDay, march), "30 января");
}

// Seconds are rounded before they are split into minutes, so 59.6 becomes 1:00 and not 0:60.
// Minutes are not carried into hours. In mediaLabel() the message kind is used only when there are
// no attachments: a sticker in a "call" message stays a sticker.
TEST_F(Screen, DurationsAndMediaLabels) {
  EXPECT_EQ(fmtDur(61.4), "1:01");
  EXPECT_EQ(fmtDur(59.6), "1:00");
  EXPECT_EQ(fmtDur(59.4), "0:59");
  EXPECT_EQ(fmtDur(3600), "60:00");
  EXPECT_EQ(
      mediaLabel({{"voice", "", 42}, {"image", "", 0}, {"doc", "", 0}, {"zip", "a.zip", 0}}, "x"),
      "[голосовое 0:42] [фото] [📎 файл] [📎 a.zip]");
  EXPECT_EQ(mediaLabel({}, "points"), "[перевод баллов]");
  EXPECT_EQ(mediaLabel({}, "text"), "");
  EXPECT_EQ(mediaLabel({{"sticker", "", 0}}, "call"), "[стикер]");
}

// Numbers from the service at the ends of their types are drawn clamped,
// never as nonsense and never through undefined behaviour.
TEST_F(Screen, ExtremeNumbersDrawClamped) {
  // Casting a double that is NaN or too large to an integer type is undefined in C++, so clamping
  // has to come before the cast. The ceiling is 1e10 seconds: 166666666 * 60 + 40.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const std::pair<double, std::string> durations[] = {
      {std::nan(""), "0:00"},  {-5, "0:00"},           {-kInf, "0:00"}, {1e10, "166666666:40"},
      {1e308, "166666666:40"}, {kInf, "166666666:40"},
  };
  for (const auto& [seconds, want] : durations)
    EXPECT_EQ(fmtDur(seconds), want) << seconds;
  EXPECT_EQ(mediaLabel({{"voice", "", 1e308}}, "voice"), "[голосовое 166666666:40]");

  EXPECT_EQ(dayLabel(kMax, kNow), "31 декабря 9999");
  EXPECT_EQ(dayLabel(kMin, kNow), "2 января 1");
  // 31 December 9999 is a Friday. Here now minus the timestamp still fits 64 bits, but for kMin
  // the difference would overflow if it were taken before clamping.
  EXPECT_EQ(relTime(kMax, kNow), "пт");  // in the future, like any other day ahead
  EXPECT_EQ(relTime(kMin, kNow), "02.01");
}

// Starts each test with chat "a" open in two panes, where the conversation is 66 cells wide; the
// widths and dash counts in the tests below rest on that.
class Conversation : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    size(100, 30);
    list({chat("a", "Аня")});
    m->openChat("a");
  }
  // The viewport's content lines, plain: a screen tall enough for all.
  std::vector<std::string> content() { return plainLines(whole()); }
  // 506 rows less the six fixed ones give a history of 500 lines, enough to show a test's whole
  // page without scrolling. The view is taken with its styles before the size goes back to 30, so
  // callers find the usual layout afterwards.
  std::string whole() {
    size(100, 506);
    std::string all = m->conv.viewport().view();
    size(100, 30);
    return all;
  }
  // Only trailing blanks go, because the indent on the left is part of what the tests compare.
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
      s.pop_back();
    return s;
  }
};

// The gaps between neighbours are 300, 301 and 299 seconds, and only the 301 starts a new sender
// line.
TEST_F(Conversation, SenderLinesGroupBySenderAndFiveMinutes) {
  page("a",
       {message("1", "u_anya", kNow - 1000, "раз"), message("2", "u_anya", kNow - 700, "два"),
        message("3", "u_anya", kNow - 399, "три"), message("4", "u_anya", kNow - 100, "четыре")});
  auto c = content();
  EXPECT_EQ(trimmed(c[0]), std::string(25, ' ') + "Начало переписки");  // nothing older
  // (66 cells - 7 letters - 2) / 2 = 28 dashes on each side
  std::string dashes;
  for (int i = 0; i < 28; ++i)
    dashes += "─";
  EXPECT_EQ(trimmed(c[1]), dashes + " Сегодня " + dashes);
  EXPECT_EQ(trimmed(c[2]), "  Аня 11:43");
  EXPECT_EQ(trimmed(c[3]), "  раз");
  EXPECT_EQ(trimmed(c[4]), "  два");        // 300 s later: same sender line
  EXPECT_EQ(trimmed(c[5]), "  Аня 11:53");  // 301 s later: a new one
  EXPECT_EQ(trimmed(c[6]), "  три");
  EXPECT_EQ(trimmed(c[7]), "  четыре");
  // A message's top includes its sender line when it has one: the first begins at 2 with its name,
  // the second at 4 with its text.
  EXPECT_EQ(m->conv.messageTops(), (std::vector<int>{2, 4, 5, 7}));
}

// The gap between these two timestamps does not fit in 64 bits, and signed overflow is undefined,
// so grouping cannot simply subtract them. They fall on different days, so the second gets a blank
// line, a day line and a sender line: its top is 6.
TEST_F(Conversation, ExtremeTimestampsGroupWithoutOverflow) {
  page("a", {message("1", "u_anya", std::numeric_limits<std::int64_t>::min(), "раз"),
             message("2", "u_anya", std::numeric_limits<std::int64_t>::max(), "два")});
  auto c = content();
  ASSERT_GE(c.size(), 8u);
  EXPECT_NE(c[1].find(" 2 января 1 "), std::string::npos) << c[1];
  EXPECT_NE(c[5].find(" 31 декабря 9999 "), std::string::npos) << c[5];
  EXPECT_EQ(m->conv.messageTops(), (std::vector<int>{2, 6}));
}

// The four are the start notice, the day, the sender and the text. No blank line is counted before
// the first day or after the last message.
TEST_F(Conversation, OneMessageIsFourLines) {
  page("a", {message("1", "u_anya", kNow, "привет")});
  EXPECT_EQ(m->conv.viewport().lineCount(), 4);
  EXPECT_EQ(m->conv.messageTops(), std::vector<int>{2});
}

// The second message follows after 10 seconds and shares the sender line. The third is under a new
// day, so its sender is named again.
TEST_F(Conversation, NewDaySeparatesAndRestartsSenderLines) {
  page("a",
       {message("1", "u_anya", kNow - kDay, "вчера"),
        message("2", "u_anya", kNow - kDay + 10, "ещё"), message("3", "u_anya", kNow, "сегодня")});
  auto c = content();
  EXPECT_NE(c[1].find(" Вчера "), std::string::npos);
  EXPECT_EQ(trimmed(c[5]), "");
  EXPECT_NE(c[6].find(" Сегодня "), std::string::npos);
  EXPECT_EQ(trimmed(c[7]), "  Аня 12:00");
}

// A change of sender starts a new line however short the gap is: 10 seconds here. An id with no
// known user is drawn as an ellipsis. One's own name is bold only, another's is bold in the
// accent.
TEST_F(Conversation, NamesAndTheirStyles) {
  Message mine = message("1", "u_me", kNow - 50, "моё");
  mine.Mine = true;
  page("a", {mine, message("2", "u_anya", kNow - 40, "её"), message("3", "u_ghost", kNow, "?")});
  auto c = content();
  EXPECT_EQ(trimmed(c[2]), "  Вы 11:59");
  EXPECT_EQ(trimmed(c[4]), "  Аня 11:59");
  EXPECT_EQ(trimmed(c[6]), "  … 12:00");
  const std::string raw = whole();
  EXPECT_NE(raw.find("\x1b[1mВы\x1b[0m"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[1;38;2;167;139;250mАня"), std::string::npos);
}

// Checks which body wins: deletion comes before encryption and hides the text, encryption shows a
// notice, attachments stand before the trimmed text, and a message with neither falls back to its
// kind in brackets.
TEST_F(Conversation, Bodies) {
  Message deleted = message("1", "u_anya", kNow, "секрет");
  deleted.Deleted = true;
  deleted.E2E = true;
  Message e2e = message("2", "u_anya", kNow, "");
  e2e.E2E = true;
  Message photo = message("3", "u_anya", kNow, "  смотри  ");
  photo.Media = {{"image", "", 0}};
  Message kind = message("4", "u_anya", kNow, "");
  kind.Kind = "game";
  Message none = message("5", "u_anya", kNow, "");
  // 400 seconds is past the five-minute limit, so this message gets a sender line of its own,
  // which is where the edited and forwarded marks are drawn.
  Message edited = message("6", "u_anya", kNow + 400, "исправлено");
  edited.Edited = true;
  edited.Forwarded = true;
  edited.Reactions = {{"👍", 2}, {"🔥", 1}};
  page("a", {deleted, e2e, photo, kind, none, edited});
  auto c = content();
  EXPECT_EQ(trimmed(c[3]), "  сообщение удалено");
  EXPECT_EQ(trimmed(c[4]), "  🔒 зашифрованное сообщение — откройте в приложении");
  EXPECT_EQ(trimmed(c[5]), "  [фото] смотри");
  EXPECT_EQ(trimmed(c[6]), "  [game]");
  EXPECT_EQ(trimmed(c[7]), "  []");
  EXPECT_EQ(trimmed(c[8]), "  Аня 12:06 · изм. · переслано");
  EXPECT_EQ(trimmed(c[10]), "  👍 2  🔥 1");
  EXPECT_NE(messageBody(photo).find("\x1b[38;2;167;139;250m[фото]\x1b[0m смотри"),
            std::string::npos);
  EXPECT_NE(messageBody(deleted).find("\x1b[3;"), std::string::npos);  // italic
}

// A quote takes one line above the text, with its line breaks turned into blanks. A quoted range
// is shown with rounded ends: 65.2 and 70.6 become 1:05 and 1:11.
TEST_F(Conversation, QuotesAndLongTextWrap) {
  Message reply = message("2", "u_anya", kNow, std::string(200, 'x'));
  reply.Reply = Reply{"1", "u_me", "вопрос\nв две строки", "text", std::nullopt};
  Message fragment = message("3", "u_anya", kNow, "");
  fragment.Reply = Reply{"1", "u_anya", "", "voice", Reply::Range{65.2, 70.6}};
  Message ofCall = message("4", "u_anya", kNow, "а");
  ofCall.Reply = Reply{"1", "u_me", "", "call", std::nullopt};
  Message ofSecret = message("5", "u_anya", kNow, "б");
  ofSecret.Reply = Reply{"1", "u_me", "", "encrypted", std::nullopt};
  page("a", {reply, fragment, ofCall, ofSecret});
  auto c = content();
  EXPECT_EQ(trimmed(c[3]), "  ↪ Вы: вопрос в две строки");
  // Wrapped at 66 - 3 cells: 63 + 63 + 63 + 11.
  EXPECT_EQ(cells(c[4]), 66);
  EXPECT_EQ(trimmed(c[4]), "  " + std::string(63, 'x'));
  EXPECT_EQ(trimmed(c[6]), "  " + std::string(63, 'x'));
  EXPECT_EQ(trimmed(c[7]), "  " + std::string(11, 'x'));
  EXPECT_EQ(trimmed(c[8]), "  ↪ Аня: фрагмент 1:05–1:11");
  // A quote without text names what it quotes, never nothing.
  const std::string all = [&] {
    std::string joined;
    for (const auto& line : c)
      joined += trimmed(line) + "\n";
    return joined;
  }();
  // The line break in the pattern makes sure that nothing follows the label; trimmed() has removed
  // the padding before it.
  EXPECT_NE(all.find("↪ Вы: [звонок]\n"), std::string::npos) << all;
  EXPECT_NE(all.find("↪ Вы: сообщение\n"), std::string::npos) << all;
}

// 11 rows less the six fixed ones leave the five lines of history.
TEST_F(Conversation, NarrowViewportsAndHints) {
  size(9, 11);  // one pane: the history 9 cells by 5 lines
  page("a", {message("1", "u_anya", kNow, "x")});
  EXPECT_TRUE(m->conv.messageTops().empty());  // below 10 cells nothing is rendered
  size(10, 11);
  EXPECT_EQ(m->conv.messageTops(), std::vector<int>{2});
  // The word and its two blanks take 9 of 10 cells, so (10 - 9) / 2 = 0 dashes would fit. One is
  // still drawn on the left, and the line ends at the width before a right one.
  EXPECT_EQ(plainLines(m->conv.viewport().view())[1], "─ Сегодня ");

  size(100, 30);
  page("a", {});
  EXPECT_NE(plain(m->conv.viewport().view()).find("Сообщений пока нет — напиши первым"),
            std::string::npos);
  // Without a title an empty page counts as still loading; with one, it says that there are no
  // messages yet.
  ChatHead untitled;
  untitled.ID = "a";
  page("a", {}, untitled);
  EXPECT_NE(plain(m->conv.viewport().view()).find("Загрузка…"), std::string::npos);
}

TEST_F(Conversation, PaneHeaderReplyBarAndInputLine) {
  ChatHead head;
  head.ID = "a";
  head.Title = "Аня";
  head.CanSend = true;
  head.Peer = ChatHead::PeerState{false, "была вчера"};
  page("a", {message("1", "u_anya", kNow, "привет")}, head);
  auto s = screen();
  // The title is fitted to the room the subtitle leaves: 66 - 10 - 3 cells.
  EXPECT_EQ(trimmed(s[1]).substr(trimmed(s[1]).find("│") + 3),
            " Аня" + std::string(50, ' ') + " была вчера");
  m->conv.setTyping("Аня печатает…");
  EXPECT_NE(screen()[1].find("Аня печатает…"), std::string::npos);
  m->conv.setTyping("");
  head.Peer->Online = true;
  page("a", {message("1", "u_anya", kNow, "привет")}, head);
  EXPECT_NE(screen()[1].find(" в сети"), std::string::npos);
  head.Peer.reset();
  head.IsGroup = true;
  for (auto [members, shown] : {std::pair{5, "5 участников"},
                                {4, "4 участника"},
                                {21, "21 участник"},
                                {10432, "10432 участника"}}) {
    head.Members = members;
    page("a", {message("1", "u_anya", kNow, "привет")}, head);
    EXPECT_NE(screen()[1].find(shown), std::string::npos) << shown;
  }

  Message media = message("9", "u_anya", kNow, "");
  media.Kind = "game";
  m->conv.replyTo(media);
  size(m->frame.w, m->frame.h);  // laid out again, as after any message
  s = screen();
  // Header, divider, 23 lines of history, the reply bar, divider, field.
  EXPECT_EQ(m->conv.viewport().height(), 23);
  EXPECT_NE(s[26].find(" ↪ Ответ Аня: сообщение"), std::string::npos);  // a kind without a label
  EXPECT_NE(s[26].find(" Esc — отмена"), std::string::npos);
  EXPECT_NE(s[28].find("› "), std::string::npos);
  // A long quote of wide letters is cut before the hint, which stays whole.
  m->conv.replyTo(message("8", "u_anya", kNow, std::string(40, 'x') + "日本語の長い引用文です"));
  size(m->frame.w, m->frame.h);  // laid out again, as after any message
  const std::string bar = screen()[26];
  const std::string hint = "… Esc — отмена";
  EXPECT_NE(bar.find(hint), std::string::npos) << bar;
  EXPECT_EQ(cells(bar.substr(bar.find("│") + std::string("│").size())), 66) << bar;
  m->focusOn(Focus::kList);
  EXPECT_NE(screen()[28].find(" Tab или Enter — написать"), std::string::npos);
}

// The frame of the pane stays without a chat, so nothing jumps when one is opened; the title is
// blank and the field's row has no prompt.
TEST_F(Screen, PaneWithNoChatOpen) {
  size(100, 12);
  list({chat("a", "A")});
  const auto s = screen();
  EXPECT_EQ(s[1].substr(s[1].find("│") + 3), std::string(66, ' '));
  EXPECT_NE(s[2].find("──"), std::string::npos);
  EXPECT_NE(plain(m->View()).find("Выбери чат слева и нажми Enter"), std::string::npos);
  EXPECT_EQ(s[10].find("›"), std::string::npos);
}

// Each text that comes from outside carries a terminal command: set the title, write the
// clipboard, clear, move the cursor, restyle, or reverse the text direction. After drawing, only
// the program's own styles and caret sequence may be left in the frame.
TEST_F(Screen, RemoteTextsDrawInert) {
  size(100, 30);
  Chat evil = chat("a", "\x1b]0;title\x07Аня\x1b[2J");
  evil.Preview = "\x1b]52;c;aGk=\x07";
  evil.Draft = "";
  list({evil});
  m->openChat("a");
  ChatHead head;
  head.ID = "a";
  head.Title = evil.Title;
  head.Peer = ChatHead::PeerState{false, "\x1b[31mкрасный"};
  Message msg = message("1", "u_anya", kNow, "текст\x1b[H\u202Eназад");
  msg.Reactions = {{"\x1b[5m", 1}};
  msg.Reply = Reply{"0", "u_anya", "\x1b[K", "text", std::nullopt};
  msg.Media = {{"file", "\x1b[1Aфайл", 0}};
  m->conv.rememberUser({"u_anya", "anya", "\x1b[7mАня"});
  page("a", {msg}, head);
  m->setStatus("⚠ \x1b[2J");
  const std::string raw = m->View();
  // Walks the frame by bytes: escapeLength() gives 0 where no sequence begins, and otherwise the
  // length to check and skip. Both branches move forward, so the loop ends.
  for (std::size_t at = 0; at < raw.size();) {
    std::size_t n = text::escapeLength(raw, at);
    if (n == 0) {
      ++at;
      continue;
    }
    const std::string_view seq(raw.data() + at, n);
    EXPECT_TRUE(seq.back() == 'm' || seq == style::kCaret)
        << ::testing::PrintToString(std::string(seq));
    // A remote colour also ends in m and would pass the check above, so red is looked for by its
    // number.
    EXPECT_EQ(seq.find("31m"), std::string_view::npos);  // the remote red never comes through
    at += n;
  }
  EXPECT_EQ(raw.find("\u202E"), std::string::npos);
}

}  // namespace
}  // namespace nemta::tui::testing

namespace nemta::tui::testing {
namespace {

// Whatever the size, drawing never fails and never writes past the width.
TEST_F(Screen, TinyAndOddSizesDrawSafely) {
  list({chat("a", "Аня", 3), chat("b", "Олег")});
  m->openChat("a");
  page("a", {message("1", "u_anya", kNow, "привет, как дела? 😀")});
  for (int w = 1; w <= 24; ++w) {
    for (int h = 1; h <= 8; ++h) {
      size(w, h);
      for (bool help : {false, true}) {
        m->showOverlay(help ? Overlay::kHelp : Overlay::kNone);
        const std::string frame = m->View();
        // The width is compared only from 20 columns up and without the help box; for the other
        // frames it is enough that View() returns.
        if (!help && w >= 20) {
          for (const auto& line : plainLines(frame))
            EXPECT_LE(text::displayWidth(line), w) << w << "x" << h;
        }
      }
      // Closed again so that the next size is laid out from the plain screen, as the first one
      // was.
      m->showOverlay(Overlay::kNone);
    }
  }
}

}  // namespace
}  // namespace nemta::tui::testing
