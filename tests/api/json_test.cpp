// The JSON rules every decoded answer, event and the session file follow.
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/packed_chats.hpp"
#include "support/json_events.hpp"

namespace nemta::json {
namespace {

struct Inner {
  std::string Name;
  static constexpr auto jsonFields() { return std::array{field<&Inner::Name>("name")}; }
};

struct Sample {
  std::string Text;
  std::int64_t Count = 0;
  bool Flag = false;
  double Ratio = 0;
  std::vector<Inner> Items;
  std::map<std::string, std::int64_t> Tally;
  std::optional<bool> Maybe;
  Inner Nested;
  std::int64_t LastTS = 0;

  static constexpr auto jsonFields() {
    return std::array{
        field<&Sample::Text>("text"),      field<&Sample::Count>("count"),
        field<&Sample::Flag>("flag"),      field<&Sample::Ratio>("ratio"),
        field<&Sample::Items>("items"),    field<&Sample::Tally>("tally"),
        field<&Sample::Maybe>("maybe"),    field<&Sample::Nested>("nested"),
        field<&Sample::LastTS>("last_ts"),
    };
  }
};

TEST(JsonDecode, FillsEveryKindOfField) {
  Sample s;
  ASSERT_TRUE(decode(R"({"text":"Привет","count":-7,"flag":true,"ratio":0.5,
      "items":[{"name":"a"},{"name":"b"}],"tally":{"x":1,"y":2},"maybe":false,
      "nested":{"name":"n"},"last_ts":1700000000,"unknown":[1,2,{"z":null}]})",
                     s));
  EXPECT_EQ(s.Text, "Привет");
  EXPECT_EQ(s.Count, -7);
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Ratio, 0.5);
  ASSERT_EQ(s.Items.size(), 2u);
  EXPECT_EQ(s.Items[1].Name, "b");
  EXPECT_EQ(s.Tally, (std::map<std::string, std::int64_t>{{"x", 1}, {"y", 2}}));
  EXPECT_EQ(s.Maybe, false);
  EXPECT_EQ(s.Nested.Name, "n");
  EXPECT_EQ(s.LastTS, 1700000000);
}

TEST(JsonDecode, KeysMatchExactlyThenIgnoringCaseAndLastDuplicateWins) {
  Sample s;
  ASSERT_TRUE(
      decode(R"({"TEXT":"a","Count":1,"count":2,"Last_TS":5,"flag":true,"flag":false})", s));
  EXPECT_EQ(s.Text, "a");
  EXPECT_EQ(s.Count, 2);
  EXPECT_EQ(s.LastTS, 5);
  EXPECT_FALSE(s.Flag);
}

TEST(JsonDecode, NullAndMissingLeaveFields) {
  Sample s;
  s.Text = "keep";
  s.Count = 9;
  s.Maybe = true;
  ASSERT_TRUE(decode(R"({"text":null,"maybe":null,"items":null})", s));
  EXPECT_EQ(s.Text, "keep");
  EXPECT_EQ(s.Count, 9);
  EXPECT_EQ(s.Maybe, true);
}

TEST(JsonDecode, WrongTypeFailsButOtherMembersAreFilled) {
  struct Case {
    std::string body;
  };
  const Case cases[] = {
      {R"({"count":"3","text":"t"})"},                  // text for a number
      {R"({"count":1.9,"text":"t"})"},                  // fraction for an integer
      {R"({"count":1e3,"text":"t"})"},                  // exponent form is not an integer
      {R"({"count":9223372036854775808,"text":"t"})"},  // past int64
      {R"({"items":{},"text":"t"})"},                   // object for a list
      {R"({"nested":[],"text":"t"})"},                  // list for an object
      {R"({"flag":1,"text":"t"})"},
      {R"({"maybe":"yes","text":"t"})"},
      {R"({"tally":{"a":"b"},"text":"t"})"},
  };
  for (const auto& c : cases) {
    Sample s;
    EXPECT_FALSE(decode(c.body, s)) << c.body;
    EXPECT_EQ(s.Text, "t") << c.body;
    EXPECT_EQ(s.Count, 0) << c.body;
    EXPECT_FALSE(s.Maybe.has_value()) << c.body;
  }
}

// A number past the largest double fails nothing where nobody reads it; a
// member that reads it gets the largest double (an integer member refuses
// it as before). Near-zero numbers are zero, and malformed ones stay errors.
TEST(JsonDecode, NumbersPastTheLargestDouble) {
  const std::string huge = "1" + std::string(400, '0');
  struct Case {
    std::string body;
    bool ok;
    double ratio;
  };
  const Case cases[] = {
      {R"({"text":"t","unused":1e400})", true, 0},
      {R"({"text":"t","unused":[-1E+400, 0.5e309, 1e-400, {"x":-)" + huge + "}]}", true, 0},
      {R"({"text":"t","ratio":1e400})", true, 1.7976931348623157e308},
      {R"({"text":"t","ratio":-123.5e999999999999})", true, -1.7976931348623157e308},
      {R"({"text":"t","ratio":1.7976931348623157e308})", true, 1.7976931348623157e308},
      {R"({"text":"t","ratio":0.0001e-400})", true, 0},
      {R"({"text":"t","ratio":)" + huge + "}", true, 1.7976931348623157e308},
      {R"({"text":"t","count":1e400})", false, 0},
  };
  for (const auto& c : cases) {
    Sample s;
    EXPECT_EQ(decode(c.body, s), c.ok) << c.body;
    EXPECT_EQ(s.Text, "t") << c.body;
    EXPECT_EQ(s.Ratio, c.ratio) << c.body;
    EXPECT_EQ(s.Count, 0) << c.body;
  }
  for (const std::string body : {"[01e400]", "[1.e400]", "[+1e400]", "[1e400.5]", "[1e+]",
                                 "[-e400]", "[1e400e1]", R"({"a":1e400)"}) {
    EXPECT_FALSE(parse(body).has_value()) << body;
  }
}

TEST(JsonDecode, MalformedBodiesFillNothing) {
  const std::string bodies[] = {
      "",
      "{",
      R"({"text":"t"} x)",
      R"({"text":"t"}{})",
      "\xEF\xBB\xBF{\"text\":\"t\"}",
      "[1]",
      "\"t\"",
      std::string("{\"text\":\"t\"}\0x", 14),
      R"({"text":"t",})",
      "{'text':'t'}",
      R"({"text":"t"} // c)",
  };
  for (const auto& body : bodies) {
    Sample s;
    EXPECT_FALSE(decode(body, s)) << body;
    EXPECT_EQ(s.Text, "") << body;
  }
  Sample s;
  EXPECT_TRUE(decode(" \n\t{\"text\":\"t\"}\r\n ", s));
  EXPECT_EQ(s.Text, "t");
}

TEST(JsonDecode, InvalidTextBecomesReplacementCharacters) {
  struct Case {
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {"{\"text\":\"a\xff"
       "b\"}",
       "a\uFFFDb"},
      {"{\"text\":\"\xe2\x82\"}", "\uFFFD\uFFFD"},
      {R"({"text":"\ud800"})", "\uFFFD"},         // lone high surrogate
      {R"({"text":"\udc00x"})", "\uFFFDx"},       // lone low surrogate
      {R"({"text":"\ud800\u0041"})", "\uFFFDA"},  // high then a letter
      {R"({"text":"\ud83d\ude00"})", "😀"},        // a proper pair
      {R"({"text":"\\ud800"})", "\\ud800"},       // an escaped backslash, not an escape
  };
  for (const auto& c : cases) {
    Sample s;
    EXPECT_TRUE(decode(c.body, s)) << c.body;
    EXPECT_EQ(s.Text, c.want) << c.body;
  }
}

// A body is read as it stands first and, when that fails, mended and read
// again: the second reading starts from the record as it was, and the
// mending's limits hold on both roads.
TEST(JsonDecode, AMendedBodyIsReadAfresh) {
  Sample s;
  s.Items = {{"old"}};
  ASSERT_TRUE(decode("{\"items\":[{\"name\":\"a\"},{\"name\":\"b\xff\"}],\"text\":\"t\"}", s));
  ASSERT_EQ(s.Items.size(), 2u);
  EXPECT_EQ(s.Items[0].Name, "a");
  EXPECT_EQ(s.Items[1].Name, "b\uFFFD");
  EXPECT_EQ(s.Text, "t");

  // The record's own object counts: 1 + 255 levels is the deepest allowed,
  // an empty innermost array included.
  const auto nested = [](int depth) {
    return R"({"text":"deep","extra":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
  };
  Sample deep;
  EXPECT_TRUE(decode(nested(kMaxDepth - 1), deep));
  EXPECT_EQ(deep.Text, "deep");
  Sample tooDeep;
  EXPECT_FALSE(decode(nested(kMaxDepth), tooDeep));
  EXPECT_EQ(tooDeep.Text, "");
  EXPECT_FALSE(decode(nested(kMaxDepth) + "\xff", tooDeep));  // mended, still too deep
}

TEST(JsonParse, RefusesDeepNestingWithoutCrashing) {
  EXPECT_FALSE(parse(std::string(100000, '[') + std::string(100000, ']')).has_value());
  EXPECT_TRUE(parse(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse("\"" + std::string(100000, '[') + "\"").has_value());
}

TEST(JsonEncode, WritesMembersInTableOrderAndSkipsAbsentOptionals) {
  Sample s;
  s.Text = "\"q\"";
  s.Items = {{"a"}};
  EXPECT_EQ(encode(s),
            R"({"text":"\"q\"","count":0,"flag":false,"ratio":0.0,"items":[{"name":"a"}],)"
            R"("tally":{},"nested":{"name":""},"last_ts":0})");
  s.Maybe = false;
  EXPECT_NE(encode(s).find(R"("maybe":false)"), std::string::npos);
}

// A record with every shape a decoder meets, for comparing the one-pass
// decoding with decoding the document.
struct Shapes {
  Sample S;
  std::optional<Inner> Opt;
  std::map<std::string, Inner> ByKey;
  std::vector<std::int64_t> Numbers;
  std::vector<std::vector<Inner>> Nested;
  std::string ID;
  PackedChats Chats;  // filled chat by chat, never as a vector

  static constexpr auto jsonFields() {
    return std::array{
        field<&Shapes::S>("s"),           field<&Shapes::Opt>("opt"),
        field<&Shapes::ByKey>("by_key"),  field<&Shapes::Numbers>("numbers"),
        field<&Shapes::Nested>("nested"), field<&Shapes::ID>("id"),
        field<&Shapes::Chats>("chats"),
    };
  }
};

std::vector<std::string> testSuiteBodies() {
  namespace fs = std::filesystem;
  std::vector<std::string> bodies;
  for (const auto& entry : fs::directory_iterator(NEMTA_TESTDATA "/json-test-suite/test_parsing")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    bodies.push_back(buf.str());
  }
  return bodies;
}

// Records are filled in one pass over the text; that must give what
// decoding the whole document gives, member for member and in the result,
// from records that already hold values.
TEST(JsonDecode, OnePassEqualsDecodingTheDocument) {
  std::vector<std::string> bodies = {
      R"({"id":"a","ID":"b"})",
      R"({"id":"a","ID":"b","id":"c"})",           // the document keeps "id" first
      R"({"opt":{"name":"x"},"opt":null})",        // the later null wins
      R"({"opt":{"name":5},"opt":{"name":"y"}})",  // the wrong one is dropped
      R"({"opt":{"name":"x","name":5}})",
      R"({"opt":{"name":"x"},"opt":{"nope":1}})",  // the later object alone fills
      R"({"by_key":{"a":{"name":"1"},"a":{"name":2}}})",
      R"({"by_key":{"a":{"name":"1"},"b":null,"c":{"name":3},"d":7}})",
      R"({"opt":{"name":"kept?","other":[1,{"x":[]}]},"opt2":5})",
      R"({"opt":[],"id":"after"})",
      R"({"opt":"text","id":"after"})",
      R"({"numbers":[1,null,"x",2.5,-3,18446744073709551615],"id":"n"})",
      R"({"nested":[[{"name":"a"}],null,[],[{"name":1},{"name":"b"}],{}],"id":"n"})",
      R"({"s":{"items":[{"name":"a"},5,null,{"name":"b"}],"tally":{"x":1,"x":2}}})",
      R"({"s":{"count":1,"COUNT":2,"Count":3,"count":4}})",
      R"({"chats":[{"id":"a","unread":"x","title":"t"},5,null,{"id":"b","peer":{"id":1}},[]]})",
      R"({"chats":[{"id":"a","peer":{"username":"u","online":true},"muted":true}],"chats":[]})",
      R"({"chats":{"id":"a"},"id":"after"})",
      R"({"chats":null})",
      R"({"s":{"maybe":true,"MAYBE":"no"},"id":"x"})",
      R"({"s":null,"opt":null,"by_key":null,"numbers":null,"id":null})",
      R"([{"id":"a"}])",
      R"("text")",
      R"(null)",
      R"({"id":"a"} {"id":"b"})",
      R"({"id":"a",})",
      R"({"s":{"text":"\ud800 lone","ratio":1e999}})",
      "{\"id\":\"\xff\xfe\"}",
  };
  for (std::string& b : testSuiteBodies())
    bodies.push_back(std::move(b));
  auto prefilled = [] {
    Shapes s;
    s.ID = "before";
    s.Opt = Inner{"was"};
    s.ByKey["z"] = Inner{"old"};
    s.Numbers = {9};
    s.S.Text = "t";
    s.S.Tally["k"] = 1;
    return s;
  };
  for (const std::string& body : bodies) {
    Shapes onePass = prefilled();
    Shapes document = prefilled();
    const bool okOnePass = decode(body, onePass);
    const std::optional<Json> v = parse(body);
    const bool okDocument = v && decodeValue(*v, document);
    EXPECT_EQ(okOnePass, okDocument) << body;
    EXPECT_EQ(encode(onePass), encode(document)) << body;
  }
}

// A second record can take the top level's scalar members in the same pass
// (as the answers' envelope does), with its wrong types ignored.
TEST(JsonDecode, SecondRecordTakesTopLevelScalars) {
  struct Envelope {
    std::optional<bool> OK;
    std::string Message;
    static constexpr auto jsonFields() {
      return std::array{field<&Envelope::OK>("ok"), field<&Envelope::Message>("message")};
    }
  };
  struct Case {
    std::string body;
    bool ok;
    std::optional<bool> okMember;
    std::string message;
    std::string id;
  };
  const Case cases[] = {
      {R"({"ok":false,"message":"нет","id":"a"})", true, false, "нет", "a"},
      {R"({"OK":true,"id":"a"})", true, true, "", "a"},
      {R"({"ok":"yes","message":{"a":1},"id":"a"})", true, std::nullopt, "", "a"},
      {R"({"ok":null,"s":{"ok":false,"message":"inner"}})", true, std::nullopt, "", ""},
      {R"({"id":5,"message":"m"})", false, std::nullopt, "m", ""},
      {R"({"message":"a","message":"b"})", true, std::nullopt, "b", ""},
  };
  for (const Case& c : cases) {
    Shapes main;
    Envelope env;
    const Target envTarget = target(env);
    EXPECT_EQ(decodeInto(c.body, target(main), &envTarget), c.ok) << c.body;
    EXPECT_EQ(env.OK, c.okMember) << c.body;
    EXPECT_EQ(env.Message, c.message) << c.body;
    EXPECT_EQ(main.ID, c.id) << c.body;
  }
}

// JSONTestSuite: every y_ file parses, every n_ file is refused, and no i_
// file crashes. Invalid UTF-8 inside strings is the documented exception:
// our rules accept it as U+FFFD.
TEST(JsonParse, ConformsToJsonTestSuite) {
  const std::set<std::string> acceptedByRule = {
      "n_string_invalid_utf8_after_escape.json",
  };
  namespace fs = std::filesystem;
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(NEMTA_TESTDATA "/json-test-suite/test_parsing")) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const bool ok = parse(buf.str()).has_value();
    ++seen;
    if (name.starts_with("y_")) {
      EXPECT_TRUE(ok) << name;
    } else if (name.starts_with("n_") && !acceptedByRule.contains(name)) {
      EXPECT_FALSE(ok) << name;
    }
  }
  EXPECT_GT(seen, 300);
}

// The one-pass decoder reads with a reader of its own; it must see every
// text as nlohmann's parser does: the same texts refused, the same events
// for the rest, numbers of every kind included.
TEST(JsonReader, ReadsAsNlohmannDoes) {
  std::vector<std::string> texts = {
      "0",
      "-0",
      " 1 ",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e400",
      "-1e400",
      "1E-400",
      "4.9e-324",
      "0.1",
      "1.5e+3",
      "2E-2",
      "01",
      "-01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "0x10",
      R"("\u0000")",
      R"("\ud83d\ude00")",
      R"("\ud83d")",
      R"("\ud83dx")",
      R"("\udc00")",
      R"("\ud83d\u0041")",
      R"("\u00e9\u044f")",
      R"("\/\b\f\n\r\t\"\\")",
      R"("\x")",
      R"("\u12")",
      "\"a\tb\"",
      "\"\x7f\"",
      "\"\xc3\x28\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xe0\x80\x80\"",
      "\"\xf0\x9f\x98\x80 жираф\"",
      "\"\xd0\"",
      "\xd0\xb6",
      "[1,]",
      "[,1]",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":1 "b":2})",
      R"({1:2})",
      " [ ] ",
      "[]x",
      "[] []",
      "{}",
      R"({"":""})",
      "[[[[]]]]",
      "[[[]]",
      "]",
      "tru",
      "nulll",
      "true false",
      R"({"a":[1,{"b":null,"c":[true,false,-2.5e-3]}],"d":"е"})",
      "",
      "   ",
      "\n\r\t[\n]\t",
  };
  for (const std::string& body : testSuiteBodies()) {
    if (testing::comparable(body)) texts.push_back(body);
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(testing::readerEvents(text), testing::nlohmannEvents(text)) << text;
  }
}

// Nesting is kept on the heap: a text nested a million deep costs no stack.
TEST(JsonReader, DeepNestingIsNoTrouble) {
  const std::string open(1'000'000, '[');
  EXPECT_FALSE(testing::readerEvents(open));
  EXPECT_TRUE(testing::readerEvents(open + std::string(1'000'000, ']')));
}

}  // namespace
}  // namespace nemta::json
