// A chat list read again decodes only the chats whose bytes changed, and
// gives what decoding the whole body gives, record by record.
#include "api/chats_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nemta {
namespace {

// Named as the client's own record in its file: two records of one name in
// unnamed namespaces must not share their decoding.
struct Envelope {
  // Optional, so that comparing two envelopes tells a body without "ok" from one that says false.
  std::optional<bool> OK;
  std::string CSRF;
  static constexpr auto jsonFields() {
    return std::array{json::field<&Envelope::OK>("ok"), json::field<&Envelope::CSRF>("csrf")};
  }
};

// The reference for the comparisons: the whole body decoded in one go, with no earlier list to
// take chats from.
struct WholeList {
  PackedChats Chats;
  static constexpr auto jsonFields() { return std::array{json::field<&WholeList::Chats>("chats")}; }
};

// The preview goes into the JSON as it is, without escaping, so a caller can plant a bad byte or a
// broken escape in it. chat("b", "новое", 3) has the title "Чат b", unread 3 and the peer id "ub".
std::string chat(std::string_view id, std::string_view preview = "привет", int unread = 0) {
  return R"({"id":")" + std::string(id) + R"(","title":"Чат )" + std::string(id) +
         R"(","preview":")" + std::string(preview) + R"(","unread":)" + std::to_string(unread) +
         R"(,"peer":{"id":"u)" + std::string(id) + R"(","online":true}})";
}

// Puts the chats' texts in byte for byte, so a chat passed to two bodies has the same bytes in
// both. body({}) gives an empty list, "chats":[], not null.
std::string body(const std::vector<std::string>& chats, std::string_view csrf = "t1") {
  std::string out = R"({"ok":true,"csrf":")" + std::string(csrf) + R"(","chats":[)";
  for (std::size_t i = 0; i < chats.size(); ++i)
    out += (i > 0 ? "," : "") + chats[i];
  return out + "]}";
}

// The reader's answer for `text` beside the whole decode of it.
struct Read {
  bool ok = false;
  ChatList list;
  Envelope envelope;
};
Read readWith(ChatsReader& reader, std::string_view text) {
  Read r;
  const json::Target env = json::target(r.envelope);
  r.ok = reader.read(text, &env, r.list);
  return r;
}

// The two must agree on failure first; when both fail there is nothing more to compare. An ASSERT
// here leaves only this helper, and the calling test goes on.
void expectSameAsWhole(const Read& got, std::string_view text, const std::string& label) {
  WholeList whole;
  Envelope envelope;
  const json::Target env = json::target(envelope);
  const bool ok = json::decodeInto(text, json::target(whole), &env);
  ASSERT_EQ(got.ok, ok) << label;
  if (!ok) return;
  EXPECT_EQ(got.envelope.CSRF, envelope.CSRF) << label;
  EXPECT_EQ(got.envelope.OK, envelope.OK) << label;
  ASSERT_EQ(got.list.chats->size(), whole.Chats.size()) << label;
  for (std::size_t i = 0; i < whole.Chats.size(); ++i) {
    // Compared as encoded JSON, which needs no equality operator on the chat record and shows the
    // differing text when it fails.
    EXPECT_EQ(json::encode(got.list.chats->at(i)), json::encode(whole.Chats.at(i)))
        << label << ", chat " << i;
  }
}

// Stands in `from` for a chat that has no unchanged counterpart in the list before; other entries
// are indexes into that list.
constexpr std::uint32_t kChanged = ChatsChange::kChanged;

TEST(ChatsReader, ReadsAgainOnlyWhatChanged) {
  const std::string a = chat("a");
  const std::string b = chat("b", "как дела", 2);
  const std::string c = chat("c", "до завтра");
  // A raw 0xFF byte and the escape of a lone surrogate: text that has to be mended while decoding,
  // here inside the one chat that changed.
  const std::string bad = chat("b", "сломано \xff и \\ud800", 3);
  struct Row {
    const char* name;
    std::string before;
    std::string after;
    // Where each chat came from; none: the list is taken whole.
    std::optional<std::vector<std::uint32_t>> from;
  };
  // `from` has one entry for each chat of the new list, in its order: after {a, b, c}, the list
  // {c, a, b} gives {2, 0, 1}. The {{}} of "all removed" is an empty vector, still a comparison,
  // while nullopt means that none was made.
  const Row rows[] = {
      {"nothing changed", body({a, b, c}), body({a, b, c}), {{0, 1, 2}}},
      {"one preview changed",
       body({a, b, c}),
       body({a, chat("b", "новое", 3), c}),
       {{0, kChanged, 2}}},
      {"one new at the top", body({a, b, c}), body({chat("d"), a, b, c}), {{kChanged, 0, 1, 2}}},
      {"one removed", body({a, b, c}), body({a, c}), {{0, 2}}},
      {"order changed only", body({a, b, c}), body({c, a, b}), {{2, 0, 1}}},
      {"a changed chat that needs mending", body({a, b, c}), body({a, bad, c}), {{0, kChanged, 2}}},
      {"the same bytes at another position, with other spacing",
       body({a, b, c}),
       "{ \"chats\" : [ " + c + " ,\n" + a + "], \"csrf\":\"t2\" }",
       {{2, 0}}},
      {"a string with an escaped quote and brackets before the chats", body({a, b}),
       R"({"message":"x\" ], {\\","chats":[)" + a + "," + b + "]}", {{0, 1}}},
      {"the envelope changed only", body({a, b}, "t1"), body({a, b}, "t2"), {{0, 1}}},
      {"all removed", body({a, b}), body({}), {{}}},
      {"an id given twice", body({a, b}), body({a, chat("a", "снова")}), std::nullopt},
      {"an id given twice before", body({a, chat("a", "снова")}), body({a, b}), std::nullopt},
      {"no list before: taken whole", R"({"chats":null})", body({a}), std::nullopt},
      {"a member named with an escape", body({a, b}), R"({"ch\u0061ts":[)" + a + "," + b + "]}",
       std::nullopt},
      {"chats given twice", body({a, b}), R"({"chats":[)" + a + R"(],"Chats":[)" + b + "]}",
       std::nullopt},
      {"a chat that is not an object", body({a, b}), R"({"chats":[)" + a + ",null]}", std::nullopt},
      {"chats not a list", body({a}), R"({"chats":{"id":"a"}})", std::nullopt},
  };
  // A new reader for each row, so the only list it can compare with is the row's own `before`.
  for (const Row& row : rows) {
    ChatsReader reader;
    const Read first = readWith(reader, row.before);
    expectSameAsWhole(first, row.before, std::string(row.name) + ", before");
    const Read second = readWith(reader, row.after);
    expectSameAsWhole(second, row.after, row.name);
    // Where the body fails, the check above has already shown that the whole decode fails too, and
    // there is no new list to look at.
    if (!second.ok) continue;
    // A successful read gives a new version even when the bytes are the same, as in the first row.
    EXPECT_NE(second.list.version, first.list.version) << row.name;
    if (!row.from) {
      EXPECT_FALSE(second.list.change.compared()) << row.name;
      continue;
    }
    ASSERT_TRUE(second.list.change.compared()) << row.name;
    // The indexes in `from` mean something only against the list of this version.
    EXPECT_EQ(second.list.change.base, first.list.version) << row.name;
    EXPECT_EQ(second.list.change.from, *row.from) << row.name;
  }
}

TEST(ChatsReader, BodiesThatFailAsWholeFailAndKeepTheLastList) {
  const std::string a = chat("a");
  const std::string b = chat("b");
  // The brackets are balanced, so it is the depth alone that makes this chat fail.
  const std::string deep =
      R"({"id":"x","extra":)" + std::string(300, '[') + std::string(300, ']') + "}";
  const std::string cases[] = {
      body({a, R"({"id":"b","unread":"три"})"}),                   // a wrong type in a new chat
      body({a, b}) + "x",                                          // not one value
      R"({"chats":[)" + a + " " + b + "]}",                        // a missing comma
      body({a, std::string(R"({"id":"b","title":"a\0b"})", 24)}),  // a NUL byte
      body({a, deep}),                                             // too deep
      "\xEF\xBB\xBF" + body({a, b}),                               // a byte-order mark
      body({a, chat("b", "плохое \\x")}),                          // a broken escape
  };
  // Each text comes between two good reads: {a, b} before it and {b, a} after it.
  for (const std::string& text : cases) {
    ChatsReader reader;
    const Read first = readWith(reader, body({a, b}));
    ASSERT_TRUE(first.ok);
    expectSameAsWhole(readWith(reader, text), text, text);
    // The list read last is still the one to compare with.
    const Read again = readWith(reader, body({b, a}));
    ASSERT_TRUE(again.ok);
    // Had the failed text replaced the remembered list, the base would be another version; {1, 0}
    // are the places of b and a in the first list.
    EXPECT_EQ(again.list.change.base, first.list.version) << text;
    EXPECT_EQ(again.list.change.from, (std::vector<std::uint32_t>{1, 0})) << text;
  }
}

}  // namespace
}  // namespace nemta
