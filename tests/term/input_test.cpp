// The input parser: every key name in every encoding terminals send, mouse
// reports, pastes, and sequences split at every byte.
#include "term/input.hpp"

#include <gtest/gtest.h>

#include <random>

namespace nemta::term {
namespace {

std::string describe(const InputEvent& e) {
  if (auto* k = std::get_if<KeyMsg>(&e)) return (k->paste ? "paste:" : "key:") + k->name();
  if (auto* f = std::get_if<FocusMsg>(&e)) return f->focused ? "focus:in" : "focus:out";
  const auto& m = std::get<MouseMsg>(e);
  static const char* buttons[] = {"none", "left", "middle", "right", "wheelup", "wheeldown"};
  static const char* actions[] = {"press", "release", "motion"};
  return std::string("mouse:") + buttons[static_cast<int>(m.button)] + "/" +
         actions[static_cast<int>(m.action)] + "@" + std::to_string(m.x) + "," +
         std::to_string(m.y) + (m.ctrl ? "+ctrl" : "") + (m.alt ? "+alt" : "") +
         (m.shift ? "+shift" : "");
}

std::vector<std::string> parseAll(std::string_view bytes, bool byteByByte = false) {
  InputParser p;
  std::vector<InputEvent> events;
  if (byteByByte) {
    for (char c : bytes)
      p.feed(std::string_view(&c, 1), events);
  } else {
    p.feed(bytes, events);
  }
  p.flush(events);
  std::vector<std::string> out;
  for (const auto& e : events)
    out.push_back(describe(e));
  return out;
}

struct Case {
  std::string bytes;
  std::vector<std::string> want;
};

std::string legacyMouse(int code, int x, int y) {
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(33 + x) +
         static_cast<char>(33 + y);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Named keys, CSI and SS3 forms.
      {"\x03", {"key:ctrl+c"}},
      {"\x1b", {"key:esc"}},
      {"\r", {"key:enter"}},
      {"\t", {"key:tab"}},
      {"\x1b[Z", {"key:shift+tab"}},
      {"\x1b[A\x1bOA", {"key:up", "key:up"}},
      {"\x1b[B\x1bOB", {"key:down", "key:down"}},
      {"\x1b[C\x1bOC", {"key:right", "key:right"}},
      {"\x1b[D\x1bOD", {"key:left", "key:left"}},
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {"key:home", "key:home", "key:home", "key:home"}},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {"key:end", "key:end", "key:end", "key:end"}},
      {"\x1b[5~\x1b[6~", {"key:pgup", "key:pgdown"}},
      {"\x1b[3~", {"key:delete"}},
      {"\x7f\x08", {"key:backspace", "key:backspace"}},
      {"\x15\x04\x01\x05\x0b\x17",
       {"key:ctrl+u", "key:ctrl+d", "key:ctrl+a", "key:ctrl+e", "key:ctrl+k", "key:ctrl+w"}},
      {"\x1bOP\x1b[15~\x1b[24~", {"key:f1", "key:f5", "key:f12"}},
      // The Linux console's F1-F5; other letters after ESC [ [ are no keys.
      {"\x1b[[A\x1b[[C\x1b[[E", {"key:f1", "key:f3", "key:f5"}},
      {"\x1b[[Fx\x1b[[\x1bj", {"key:x", "key:alt+j"}},
      // Modifiers.
      {"\x1b[1;5A\x1b[1;3D\x1b[1;2C", {"key:ctrl+up", "key:alt+left", "key:shift+right"}},
      {"\x1b[3;5~\x1b[1;7H", {"key:ctrl+delete", "key:ctrl+alt+home"}},
      {"\x1b\x1b[D\x1b\x1bOC", {"key:alt+left", "key:alt+right"}},
      {"\x1bj\x1bG\x1b\x7f\x1b\r",
       {"key:alt+j", "key:alt+G", "key:alt+backspace", "key:alt+enter"}},
      {"\x1bЖ", {"key:alt+Ж"}},
      {"\x1b\x1b", {"key:esc", "key:esc"}},  // two quick Escapes in one read
      // Longer runs of ESC: the last two and the key make one Alt key.
      {"\x1b\x1b\x1bj", {"key:alt+j"}},
      {"\x1b\x1b\x1b\x1b[A\x1b\x1b\x1bOB", {"key:alt+up", "key:alt+down"}},
      {"\x1b\x1b\x1b\x1b\x1b", {"key:esc", "key:esc"}},
      {"\x1b\x1b\x1b]0;x\x07k", {"key:k"}},
      // Printable characters, Cyrillic and emoji included.
      {"jG q", {"key:j", "key:G", "key: ", "key:q"}},
      {"Привет", {"key:П", "key:р", "key:и", "key:в", "key:е", "key:т"}},
      {"😀❤", {"key:😀", "key:❤"}},
      {"\xff"
       "a",
       {"key:a"}},  // an invalid byte is dropped
      // Pastes.
      {"\x1b[200~Привет,\nмир\x1b[201~", {"paste:[Привет,\nмир]"}},
      {"\x1b[200~\x1b[A q\x1b[201~x", {"paste:[\x1b[A q]", "key:x"}},
      {"\x1b[200~\x1b[201~", {"paste:[]"}},
      // Mouse, SGR and legacy.
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {"mouse:left/press@9,4", "mouse:left/release@9,4"}},
      {"\x1b[<64;1;1M\x1b[<65;2;3M", {"mouse:wheelup/press@0,0", "mouse:wheeldown/press@1,2"}},
      {"\x1b[<32;300;5M", {"mouse:left/motion@299,4"}},
      {"\x1b[<35;250;40M", {"mouse:none/motion@249,39"}},
      {"\x1b[<16;5;5M", {"mouse:left/press@4,4+ctrl"}},
      {legacyMouse(0, 9, 4) + legacyMouse(3, 9, 4),
       {"mouse:left/press@9,4", "mouse:none/release@9,4"}},
      {legacyMouse(64, 200, 1) + legacyMouse(65, 222, 0),
       {"mouse:wheelup/press@200,1", "mouse:wheeldown/press@222,0"}},
      {legacyMouse(32, 5, 5), {"mouse:left/motion@5,5"}},
      // Unknown sequences are dropped whole, never typed.
      {"\x1b[99xa", {"key:a"}},
      {"\x1b]11;rgb:0000/0000/0000\x07"
       "b",
       {"key:b"}},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\c", {"key:c"}},
      {"\x1b[?1;2c\x1b[12;40Rd", {"key:d"}},
      // Focus reports; with parameters they are something else.
      {"\x1b[I\x1b[Ox\x1b[1I\x1b[2O", {"focus:in", "focus:out", "key:x"}},
      {"\x1bP1$r0m\x1b\\e", {"key:e"}},
      {"\x1b[<0;1M"
       "f",
       {"key:f"}},
      {"\x1b[1;5\x03", {"key:ctrl+c"}},  // broken sequence: the stray byte still counts
  };
  return all;
}

TEST(InputParser, NamesEveryKeyAndMouseReport) {
  for (const auto& c : cases())
    EXPECT_EQ(parseAll(c.bytes), c.want) << ::testing::PrintToString(c.bytes);
}

// The same events whatever the reads look like, down to one byte each.
// Keys are values: a name and the key it stands for go both ways, the
// modifiers in any order, and a name no key has is none.
TEST(Keys, NamesAndKeysGoBothWays) {
  const std::pair<std::string_view, std::optional<Key>> cases[] = {
      {"j", Key{KeyCode::kRune, 'j', 0}},
      {"Ж", Key{KeyCode::kRune, U'Ж', 0}},
      {"ctrl+j", Key{KeyCode::kRune, 'j', kWithCtrl}},
      {"alt+enter", Key{KeyCode::kEnter, 0, kWithAlt}},
      {"shift+tab", Key{KeyCode::kTab, 0, kWithShift}},
      {"ctrl+end", Key{KeyCode::kEnd, 0, kWithCtrl}},
      {"f1", Key{KeyCode::kFunction, 1, 0}},
      {"f20", Key{KeyCode::kFunction, 20, 0}},
      {"+", Key{KeyCode::kRune, '+', 0}},
      {"ctrl++", Key{KeyCode::kRune, '+', kWithCtrl}},
      {"f21", std::nullopt},
      {"f0", std::nullopt},
      {"ctrl+", std::nullopt},
      {"foo", std::nullopt},
      {"жж", std::nullopt},
      {"", std::nullopt},
      {"\x01", std::nullopt},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(keyNamed(name), key) << name;
    if (key && !name.starts_with("ctrl+") && !name.starts_with("alt+")) {
      EXPECT_EQ(key->name(), name);
    }
  }
  EXPECT_EQ(keyNamed("alt+ctrl+x"), keyNamed("ctrl+alt+x"));
  EXPECT_EQ(keyNamed("alt+ctrl+x")->name(), "ctrl+alt+x");
  EXPECT_FALSE(KeySet::parse("j dwn"));
  EXPECT_EQ(KeySet::parse("j down")->size(), 2u);
  EXPECT_TRUE(KeySet::parse("")->empty());  // any other key
}

// However a terminal spells a key, it is one value: Alt by an ESC before
// the key, and by a modifier parameter, are the same Alt.
TEST(InputParser, OneKeyHoweverItIsSpelled) {
  const auto keyOf = [](std::string_view bytes) {
    InputParser p;
    std::vector<InputEvent> events;
    p.feed(bytes, events);
    p.flush(events);
    EXPECT_EQ(events.size(), 1u) << bytes;
    return events.empty() ? Key{} : std::get<KeyMsg>(events[0]).key;
  };
  EXPECT_EQ(keyOf("\x1b\x1b[D"), keyOf("\x1b[1;3D"));  // Alt+Left
  EXPECT_EQ(keyOf("\x1b[1;3D"), *keyNamed("alt+left"));
  EXPECT_EQ(keyOf("\x1b\x01"), *keyNamed("ctrl+alt+a"));
  EXPECT_EQ(keyOf("\x0a"), *keyNamed("ctrl+j"));
  EXPECT_EQ(keyOf("\x1bOP"), keyOf("\x1b[11~"));  // F1
}

TEST(InputParser, SequencesSplitAtEveryByte) {
  for (const auto& c : cases()) {
    EXPECT_EQ(parseAll(c.bytes, true), c.want) << ::testing::PrintToString(c.bytes);
    for (std::size_t cutAt = 1; cutAt < c.bytes.size(); ++cutAt) {
      InputParser p;
      std::vector<InputEvent> events;
      p.feed(std::string_view(c.bytes).substr(0, cutAt), events);
      p.feed(std::string_view(c.bytes).substr(cutAt), events);
      p.flush(events);
      std::vector<std::string> got;
      for (const auto& e : events)
        got.push_back(describe(e));
      EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.bytes) << " cut at " << cutAt;
    }
  }
}

TEST(InputParser, LoneEscIsEscOnlyAfterTheWait) {
  InputParser p;
  std::vector<InputEvent> events;
  p.feed("\x1b", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(p.pending());
  p.flush(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<KeyMsg>(events[0]).name(), "esc");
  EXPECT_FALSE(p.pending());

  // Within the wait, ESC and a letter are one Alt key.
  events.clear();
  p.feed("\x1b", events);
  p.feed("j", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<KeyMsg>(events[0]).name(), "alt+j");
}

// A long run of ESC bytes (a paste without bracketing, Esc presses piling
// up while the screen is busy) once nested a call per byte and overflowed
// the stack; now it takes constant stack and time linear in its length,
// fed whole or a byte at a time, and the key after it still arrives.
TEST(InputParser, LongRunsOfEscEndInTheKeyAfterThem) {
  // The shape of the fuzzer's find: thousands of ESC with a few other bytes.
  std::string found(6571, '\x1b');
  found[1000] = '[';
  found[3000] = 'O';
  found[6570] = 'x';
  EXPECT_EQ(parseAll(found).back(), "key:alt+x");
  EXPECT_EQ(parseAll(found, true).back(), "key:alt+x");

  const std::string run(1'000'000, '\x1b');
  EXPECT_EQ(parseAll(run + "j"), std::vector<std::string>{"key:alt+j"});
  EXPECT_EQ(parseAll(run + "j", true), std::vector<std::string>{"key:alt+j"});

  // Held over many reads, the run keeps only what decides its meaning; once
  // the wait is over it was two Escapes, and the next key is itself.
  InputParser p;
  std::vector<InputEvent> events;
  for (std::size_t at = 0; at < run.size(); at += 4096)
    p.feed(std::string_view(run).substr(at, 4096), events);
  EXPECT_TRUE(events.empty());
  p.flush(events);
  p.feed("j", events);
  std::vector<std::string> got;
  for (const auto& e : events)
    got.push_back(describe(e));
  EXPECT_EQ(got, (std::vector<std::string>{"key:esc", "key:esc", "key:j"}));
}

TEST(InputParser, PasteWaitsForItsEndAndIsCapped) {
  InputParser p;
  std::vector<InputEvent> events;
  p.feed("\x1b[200~abc", events);
  p.flush(events);  // a paste is not cut short by the wait
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(p.pending());
  p.feed(std::string(InputParser::kMaxPaste + 100, 'x'), events);
  p.feed("\x1b[201", events);
  p.feed("~z", events);
  ASSERT_EQ(events.size(), 2u);
  const auto& k = std::get<KeyMsg>(events[0]);
  EXPECT_TRUE(k.paste);
  EXPECT_EQ(k.name().size(), InputParser::kMaxPaste + 2);
  EXPECT_TRUE(k.name().starts_with("[abcxxx"));
  EXPECT_EQ(std::get<KeyMsg>(events[1]).name(), "z");
}

TEST(InputParser, OverlongSequenceIsDropped) {
  InputParser p;
  std::vector<InputEvent> events;
  p.feed("\x1b[" + std::string(InputParser::kMaxSequence + 10, '1'), events);
  p.feed("a", events);
  p.flush(events);
  for (const auto& e : events)
    EXPECT_NE(describe(e), "key:1");
}

// Random concatenations of the table's inputs parse into the concatenated
// events, however they are cut into reads. The seed is printed to replay.
TEST(InputParser, RandomConcatenationsAndReads) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  const auto& all = cases();
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::vector<std::string> want;
    for (int i = 0; i < 6; ++i) {
      const auto& c = all[rng() % all.size()];
      // A lone ESC or a trailing partial form only means itself at the end.
      if (c.bytes == "\x1b" || c.bytes == "\x1b\x1b" || c.bytes.back() == '\x1b') continue;
      bytes += c.bytes;
      want.insert(want.end(), c.want.begin(), c.want.end());
    }
    InputParser p;
    std::vector<InputEvent> events;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = 1 + rng() % 7;
      p.feed(std::string_view(bytes).substr(at, n), events);
      at += n;
    }
    p.flush(events);
    std::vector<std::string> got;
    for (const auto& e : events)
      got.push_back(describe(e));
    ASSERT_EQ(got, want) << "seed " << seed << " input " << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace nemta::term
