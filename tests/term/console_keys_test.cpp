// Windows console records come out of the input parser as the same key and
// mouse messages a POSIX terminal's bytes give.
#include "term/console_keys.hpp"

#include <gtest/gtest.h>

#include "term/input.hpp"

namespace nemta::term {
namespace {

using namespace winkey;

// Most cases use the left-hand keys through these names; the cases for the right-hand ones name
// kRightCtrl and kRightAlt directly.
constexpr std::uint32_t kCtrl = kLeftCtrl;
constexpr std::uint32_t kAlt = kLeftAlt;

// The down flag and the repeat count keep KeyRecord's defaults. Tests of releases and repeats
// change them on the returned copy.
KeyRecord press(std::uint16_t vk, char16_t ch = 0, std::uint32_t keys = 0) {
  KeyRecord r;
  r.virtualKey = vk;
  r.unicodeChar = ch;
  r.controlKeys = keys;
  return r;
}

std::vector<InputEvent> parse(const std::string& bytes) {
  InputParser p;
  std::vector<InputEvent> out;
  p.feed(bytes, out);
  // Ends the wait for more bytes, without which a lone ESC at the end would stay pending and "esc"
  // would never come out.
  p.flush(out);
  return out;
}

std::vector<std::string> names(const std::vector<InputEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (const auto* k = std::get_if<KeyMsg>(&e)) out.push_back(k->name());
  }
  return out;
}

std::vector<std::string> keysOf(std::initializer_list<KeyRecord> records) {
  // One translator serves the whole list because it carries state between records, such as the
  // first half of a surrogate pair. Each call starts with a fresh one.
  RecordTranslator t;
  std::string bytes;
  for (const auto& r : records)
    t.key(r, bytes);
  return names(parse(bytes));
}

TEST(ConsoleKeys, EveryKeyTheScreenUsesWithModifiers) {
  struct Case {
    KeyRecord record;
    std::string name;
  };
  // The rows pin down which field of a record wins. 'L' with the character "д" gives "д", so the
  // character beats the key code, while 'W' with no character and Ctrl gives "ctrl+w" from the
  // code. Left Ctrl with right Alt and "@" types a plain "@", though right Alt with an arrow still
  // counts as Alt.
  const Case cases[] = {
      {press(kUp), "up"},
      {press(kDown), "down"},
      {press(kLeft), "left"},
      {press(kRight), "right"},
      {press(kHome), "home"},
      {press(kEnd), "end"},
      {press(kPrior), "pgup"},
      {press(kNext), "pgdown"},
      {press(kDelete), "delete"},
      {press(kInsert), "insert"},
      {press(kF1), "f1"},
      {press(kF1 + 3), "f4"},
      {press(kF1 + 4), "f5"},
      {press(kF12), "f12"},
      {press(kReturn, u'\r'), "enter"},
      {press(kTab, u'\t'), "tab"},
      {press(kTab, u'\t', kShift), "shift+tab"},
      {press(kEscape, 0x1b), "esc"},
      {press(kBack, 0x08), "backspace"},
      {press(kBack, 0x7f, kCtrl), "backspace"},
      {press(kBack, 0x08, kAlt), "alt+backspace"},
      {press(kLeft, 0, kCtrl), "ctrl+left"},
      {press(kRight, 0, kCtrl | kLeftCtrl), "ctrl+right"},
      {press(kLeft, 0, kAlt), "alt+left"},
      {press(kRight, 0, kRightAlt), "alt+right"},
      {press(kUp, 0, kShift), "shift+up"},
      {press(kDown, 0, kCtrl | kShift), "ctrl+shift+down"},
      {press(kDelete, 0, kAlt), "alt+delete"},
      {press(kPrior, 0, kCtrl), "ctrl+pgup"},
      {press(kF1 + 1, 0, kShift), "shift+f2"},
      {press(kF12, 0, kCtrl), "ctrl+f12"},
      {press('C', 0x03, kCtrl), "ctrl+c"},
      {press('A', 0x01, kCtrl), "ctrl+a"},
      {press('W', 0, kRightCtrl), "ctrl+w"},  // a layout that gives no character
      {press('B', u'b', kAlt), "alt+b"},
      {press('D', u'd', kAlt), "alt+d"},
      {press('F', u'f', kAlt), "alt+f"},
      {press('J', u'j'), "j"},
      {press('G', u'G', kShift), "G"},
      {press(0xBF, u'/'), "/"},
      {press(0xBF, u'?', kShift), "?"},
      {press('L', u'д'), "д"},
      {press('L', u'Д', kShift), "Д"},
      {press('Q', u'@', kLeftCtrl | kRightAlt), "@"},  // AltGr types
  };
  for (const auto& c : cases) {
    // Comparing whole lists also catches a record that yields an extra key or none.
    EXPECT_EQ(keysOf({c.record}), std::vector<std::string>{c.name})
        << c.name << " vk " << c.record.virtualKey;
  }
}

TEST(ConsoleKeys, ReleasesModifiersAndRepeats) {
  KeyRecord up = press('J', u'j');
  up.down = false;
  KeyRecord twice = press(kDown);
  twice.repeat = 2;
  // Four records give two names: the release of J and the bare Shift and Ctrl presses add nothing,
  // and the repeat count of 2 gives "down" twice.
  EXPECT_EQ(keysOf({up, press(0x10, 0, kShift), press(0x11, 0, kCtrl), twice}),
            (std::vector<std::string>{"down", "down"}));
  // Alt held while a code is typed on the keypad: the character comes on release.
  KeyRecord composed = press(kMenu, u'ё');
  // The exception to the rule above: this release carries a character, so it must type it.
  composed.down = false;
  EXPECT_EQ(keysOf({composed}), std::vector<std::string>{"ё"});
}

TEST(ConsoleKeys, SurrogatePairsAreOneCharacter) {
  // The halves join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is the emoji expected here.
  EXPECT_EQ(keysOf({press(0, 0xD83D), press(0, 0xDE00)}), std::vector<std::string>{"😀"});
  // The x shows that no half is left over once a pair is complete.
  EXPECT_EQ(keysOf({press(0, 0xD83D), press(0, 0xDE00), press(0, u'x')}),
            (std::vector<std::string>{"😀", "x"}));
  // A second half with no first is dropped and must not swallow the x after it.
  EXPECT_EQ(keysOf({press(0, 0xDE00), press(0, u'x')}), std::vector<std::string>{"x"});
}

// Windows Terminal sends VT sequences as characters, one record each.
TEST(ConsoleKeys, VtSequencesAsCharactersPassWhole) {
  // The virtual key is 0 in each record, so the character alone decides what is passed on. One
  // translator takes the whole string, as it would in a session.
  auto typed = [](std::u16string_view s) {
    RecordTranslator t;
    std::string bytes;
    for (char16_t c : s)
      t.key(press(0, c), bytes);
    return bytes;
  };
  EXPECT_EQ(names(parse(typed(u"\x1b[A\x1b[1;5D\x1b[5~"))),
            (std::vector<std::string>{"up", "ctrl+left", "pgup"}));
  const auto paste = parse(typed(u"\x1b[200~привет\x1b[201~"));
  ASSERT_EQ(paste.size(), 1u);
  // A paste arrives as a single key message, with its text in brackets and the paste flag set, not
  // as six letters.
  EXPECT_EQ(std::get<KeyMsg>(paste[0]), (KeyMsg{"[привет]", true}));
  const auto click = parse(typed(u"\x1b[<0;5;3M"));
  ASSERT_EQ(click.size(), 1u);
  // The report counts columns from 1 and the message from 0, so column 5 becomes x = 4.
  EXPECT_EQ(std::get<MouseMsg>(click[0]).x, 4);
}

// 100 000 presses of Esc, read 128 records at a time as the console loop
// does: constant stack (a Windows thread has 1-2 MB), and once the Esc wait
// is over the next key is itself.
TEST(ConsoleKeys, LongRunOfEscRecords) {
  RecordTranslator t;
  InputParser p;
  std::vector<InputEvent> events;
  for (int batch = 0; batch < 100'000 / 128 + 1; ++batch) {
    std::string bytes;
    for (int i = 0; i < 128; ++i)
      t.key(press(kEscape), bytes);
    p.feed(bytes, events);
  }
  EXPECT_TRUE(events.empty());
  p.flush(events);
  std::string j;
  t.key(press('J', u'j'), j);
  p.feed(j, events);
  EXPECT_EQ(names(events), (std::vector<std::string>{"esc", "esc", "j"}));
}

TEST(ConsoleKeys, MouseRecordsBecomeReports) {
  // Shared by all the records below, because a release reports no button: the third record has
  // buttons 0, yet the left button is expected from the earlier press.
  RecordTranslator t;
  std::string bytes;
  auto at = [](int x, int y, std::uint32_t buttons, std::uint32_t flags) {
    MouseRecord r;
    r.x = x;
    r.y = y;
    r.buttons = buttons;
    r.flags = flags;
    return r;
  };
  t.mouse(at(4, 2, kLeftButton, 0), bytes);
  t.mouse(at(5, 2, kLeftButton, kMoved), bytes);
  t.mouse(at(5, 2, 0, 0), bytes);
  t.mouse(at(9, 9, 0, kMoved), bytes);  // motion with no button: nothing
  // The wheel's turn is the signed upper half of the buttons: 0x0078 is 120, upwards, and 0xFF88
  // in the next record is -120, downwards.
  t.mouse(at(60, 10, 0x00780000, kWheeled), bytes);
  t.mouse(at(60, 10, 0xFF880000, kWheeled), bytes);
  const auto events = parse(bytes);
  // Six records give five events, as the motion without a button adds none. This must stop the
  // test on failure, because the loop below indexes five entries.
  ASSERT_EQ(events.size(), 5u);
  const MouseMsg want[] = {
      {4, 2, MouseButton::kLeft, MouseAction::kPress},
      {5, 2, MouseButton::kLeft, MouseAction::kMotion},
      {5, 2, MouseButton::kLeft, MouseAction::kRelease},
      {60, 10, MouseButton::kWheelUp, MouseAction::kPress},
      {60, 10, MouseButton::kWheelDown, MouseAction::kPress},
  };
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(std::get<MouseMsg>(events[i]), want[i]) << i;
}

}  // namespace
}  // namespace nemta::term

namespace nemta::term {
namespace {

// A recorded stream: what each read of the console's queue held, as a
// person's keys or a paste arrive in a console without bracketed paste
// (wine's in tmux, a legacy conhost). "·" is a key's release; "⇧" Shift
// pressed or released; "⏎" Enter; "←" an arrow; "^V" Ctrl+V.
std::vector<KeyRecord> reads(std::u16string_view text) {
  std::vector<KeyRecord> out;
  bool released = false;
  for (char16_t c : text) {
    if (c == u'·') {
      released = true;
      continue;
    }
    KeyRecord r;
    r.down = !released;
    released = false;
    if (c == u'⇧') {
      r.virtualKey = 0x10;
    } else if (c == u'⏎') {
      r.virtualKey = kReturn;
      r.unicodeChar = u'\r';
    } else if (c == u'←') {
      r.virtualKey = kLeft;
    } else if (c == u'^') {
      r.virtualKey = 'V';
      r.unicodeChar = 0x16;
      r.controlKeys = kCtrl;
    } else {
      r.virtualKey = 0x41;
      r.unicodeChar = c;
    }
    out.push_back(r);
  }
  return out;
}

TEST(ConsoleKeys, OneReadTellsAPasteFromTyping) {
  struct Row {
    const char* what;
    std::u16string_view read;
    bool pasted;
  };
  const Row rows[] = {
      // Typing, however fast: a key or two a read.
      {"a key", u"п·п", false},
      {"two keys overlapping", u"р·пи", false},
      {"a capital with Shift", u"⇧Д·Д·⇧", false},
      {"a word and Enter at once", u"д·да·а⏎", false},
      {"five letters at once", u"абвгд", false},
      {"an arrow among letters", u"абв←гдеж", false},
      {"Ctrl+V", u"^", false},
      // Pastes: the whole text in a read.
      {"a word", u"вставка", true},
      {"two lines", u"раз⏎два", true},
      {"two lines, key-ups", u"р·р⏎·⏎д·д", true},
      {"capitals with Shift", u"⇧П·П⇧·⇧ривет", true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(looksPasted(reads(row.read)), row.pasted) << row.what;
}

TEST(ConsoleKeys, APastesTextKeepsItsBreaks) {
  EXPECT_EQ(pastedText(reads(u"р·ра·аз⏎·⏎два")), "раз\nдва");
  // CR LF is one break; a pair is one character; Shift types nothing.
  std::vector<KeyRecord> keys = reads(u"⇧Аб");
  KeyRecord lf = press(kReturn, u'\n');
  keys.push_back(press(kReturn, u'\r'));
  keys.push_back(lf);
  keys.push_back(press(0x41, 0xD83D));
  keys.push_back(press(0x41, 0xDC4D));
  EXPECT_EQ(pastedText(keys), "Аб\n👍");
  // The parser takes it as one paste, as bracketed paste would give it.
  const std::string bytes = "\x1b[200~" + pastedText(reads(u"раз⏎два")) + "\x1b[201~";
  EXPECT_EQ(names(parse(bytes)), std::vector<std::string>{"[раз\nдва]"});
  EXPECT_FALSE(typesOnly(reads(u"аб←")));
  EXPECT_TRUE(typesOnly(reads(u"а·б⏎")));
}

}  // namespace
}  // namespace nemta::term
