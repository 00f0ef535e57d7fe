/*
 * Checks the store of chats and messages against real SQLite files: what is written comes back
 * after reopening, few rows are rewritten, bounds hold, and damaged, locked or foreign files are
 * dealt with. StoreTest picks a random temporary folder per test; chat, msg and page build the
 * data, and the ids functions reduce results to ids for comparing. Tests write with writeChats and
 * writePage, and often close the store first so that the next read has to come from the file.
 * FindTest adds two filled chats for the search tests.
 */
#include "store/store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/writer.hpp"
#include "store/sqlite.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nemta::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The members are public because the damage cases reach them through a StoreTest reference, which
// protected access would not allow from a derived test.
class StoreTest : public ::testing::Test {
 public:
  // Only picks a name and clears it. The folder itself is left for Store::open to make, and tests
  // that plant a file create it themselves.
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("nemta-store-" + std::to_string(rd()));
    fs::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // One test takes away write permission, without which the removal would fail. Errors are
    // ignored, as the folder may not exist.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string dir() const { return dir_.string(); }
  std::string file() const { return (dir_ / "store.db").string(); }
  std::unique_ptr<Store> open(const std::string& user = "u1", Bounds b = {}) {
    Opened o = Store::open(dir(), user, b);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. On failure the note
    // is shown and the caller gets null.
    EXPECT_TRUE(o.store) << o.note;
    return std::move(o.store);
  }

  fs::path dir_;
};

Chat chat(std::string id, std::int64_t ts, std::int64_t unread = 0) {
  Chat c;
  c.ID = id;
  c.Title = "Чат " + id;
  c.Kind = "direct";
  c.Preview = "привет из " + id;
  c.LastTS = ts;
  c.Unread = unread;
  c.CanSend = true;
  return c;
}

Message msg(std::string id, std::int64_t ts, std::string text = "") {
  Message m;
  m.ID = id;
  m.TS = ts;
  m.SenderID = "u2";
  // The default text depends on the id alone, so two calls with the same arguments give equal
  // messages that tests can compare whole.
  m.Text = text.empty() ? "текст " + id : text;
  return m;
}

// A page of messages a..b (numbers as ids, times as the numbers).
MessagesResp page(int from, int to, bool hasMore) {
  // With `from` above `to`, as in page(1, 0, false), the loop adds nothing and the page has just
  // its chat and user. The chat's id is c1 unless the caller changes it.
  MessagesResp p;
  p.Chat.ID = "c1";
  p.Chat.Title = "Маша";
  p.Chat.CanSend = true;
  p.Users["u2"] = User{"u2", "masha", "Маша"};
  for (int i = from; i <= to; ++i)
    p.Messages.push_back(msg(std::to_string(i), 1000 + i));
  p.HasMore = hasMore;
  return p;
}

std::vector<std::string> ids(const MessagesResp& p) {
  std::vector<std::string> out;
  for (const Message& m : p.Messages)
    out.push_back(m.ID);
  return out;
}

std::vector<std::string> ids(const PackedChats& p) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < p.size(); ++i)
    out.emplace_back(p.id(i));
  return out;
}

// The first store is closed at the end of the inner scope, so everything read afterwards comes
// from the file.
TEST_F(StoreTest, ListAndPagesComeBackAsWritten) {
  Chat pinned = chat("p", 10);
  pinned.Pinned = true;
  pinned.Peer = Peer{"u9", "vasya", true};
  pinned.Muted = true;
  pinned.Draft = "черновик";
  {
    auto s = open();
    EXPECT_FALSE(s->chats());  // nothing stored yet
    ASSERT_TRUE(s->writeChats(ChatList({pinned, chat("a", 30, 2), chat("b", 20)})));
    MessagesResp p = page(1, 3, true);
    p.Messages[1].Reply = Reply{"1", "u2", "цитата", "", Reply::Range{1.5, 2}};
    p.Messages[2].Media.push_back(Media{"image", "кот.png", 0});
    p.PeerRead = 1002;
    ASSERT_TRUE(s->writePage("c1", p, ""));
  }
  auto s = open();
  const std::optional<PackedChats> list = s->chats();
  ASSERT_TRUE(list);
  // The order is the one written, not by time: the pinned chat leads although its time is the
  // lowest.
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"p", "a", "b"}));
  const Chat back = list->at(0);
  EXPECT_TRUE(back.Pinned && back.Muted);
  ASSERT_TRUE(back.Peer);
  EXPECT_EQ(back.Peer->Username, "vasya");
  EXPECT_TRUE(back.Peer->Online);
  EXPECT_EQ(back.Draft, "черновик");
  EXPECT_EQ(list->unread(1), 2);

  const std::optional<MessagesResp> got = s->latest("c1", 60);
  ASSERT_TRUE(got);
  EXPECT_EQ(ids(*got), (std::vector<std::string>{"1", "2", "3"}));
  Message quoting = msg("2", 1002);
  quoting.Reply = Reply{"1", "u2", "цитата", "", Reply::Range{1.5, 2}};
  EXPECT_EQ(got->Messages[1], quoting);
  EXPECT_EQ(got->Messages[2].Media.at(0).Name, "кот.png");
  EXPECT_EQ(got->Chat.Title, "Маша");
  EXPECT_EQ(got->Users.at("u2").Name, "Маша");
  EXPECT_EQ(got->PeerRead, 1002);
  EXPECT_TRUE(got->HasMore);
  // A chat without a stored page gives no value, which differs from a page without messages.
  EXPECT_FALSE(s->latest("never-opened", 60));
}

// Bodies as the service sends them, read by the client's reader, so that
// the store gets the reader's change reports.
std::string body(const std::vector<Chat>& chats) {
  std::string out = R"({"ok":true,"chats":[)";
  for (std::size_t i = 0; i < chats.size(); ++i) {
    if (i) out += ',';
    out += json::encode(chats[i]);
  }
  return out + "]}";
}

// rowsWritten() tells what the last write cost: 500 rows for the first list, then 4, 2 and 0.
TEST_F(StoreTest, AReloadWritesTheRowsThatChangedOnly) {
  std::vector<Chat> chats;
  for (int i = 0; i < 500; ++i)
    chats.push_back(chat("c" + std::to_string(i), 100000 - i));
  ChatsReader reader;
  auto s = open();
  ChatList first;
  ASSERT_TRUE(reader.read(body(chats), nullptr, first));
  ASSERT_TRUE(s->writeChats(first));
  EXPECT_EQ(s->rowsWritten(), 500u);

  // Two change, one comes to the top, one leaves.
  chats[7].Unread = 5;
  chats[300].Preview = "новое";
  Chat fresh = chat("new", 200000);
  chats.insert(chats.begin(), fresh);
  // The insertion moved everything down by one, so index 101 is now c100. The four rows are c7 and
  // c300 changed, "new" added and c100 removed; the chats that merely moved cost nothing.
  chats.erase(chats.begin() + 101);
  ChatList second;
  ASSERT_TRUE(reader.read(body(chats), nullptr, second));
  ASSERT_TRUE(second.change.compared());
  ASSERT_TRUE(s->writeChats(second));
  EXPECT_EQ(s->rowsWritten(), 4u);

  // A list in between never reached the store: compared by id instead.
  chats[1].Unread = 9;
  // Read but never written, so the change report of the next list starts from one the store does
  // not hold.
  ChatList skipped;
  ASSERT_TRUE(reader.read(body(chats), nullptr, skipped));
  // Index 0 is "new", so index 1 above was c0 and this is c1. The two rows are c0 updated and c1
  // removed, both found against the last list that was written.
  chats.erase(chats.begin() + 2);
  ChatList third;
  ASSERT_TRUE(reader.read(body(chats), nullptr, third));
  ASSERT_TRUE(s->writeChats(third));
  EXPECT_EQ(s->rowsWritten(), 2u);

  s.reset();
  s = open();
  const std::optional<PackedChats> back = s->chats();
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), chats.size());
  for (std::size_t i = 0; i < chats.size(); ++i) {
    EXPECT_EQ(back->id(i), chats[i].ID);
    EXPECT_EQ(back->unread(i), chats[i].Unread);
    EXPECT_EQ(back->preview(i), chats[i].Preview);
  }
  // The list read at start is what the first live one is compared with.
  ChatsReader again;
  ChatList live;
  ASSERT_TRUE(again.read(body(chats), nullptr, live));
  ASSERT_TRUE(s->writeChats(live));
  // The stored list equals the live one, so nothing is written even though this reader has no
  // earlier list to compare with.
  EXPECT_EQ(s->rowsWritten(), 0u);
}

// The last argument of writePage is empty for the newest page, otherwise the id the page ends just
// before. That id is what lets the store join an older page to what it has.
TEST_F(StoreTest, PagesMergeByIdAndOlderPagesNeverCrossAGap) {
  auto s = open();
  ASSERT_TRUE(s->writePage("c1", page(51, 60, true), ""));
  // The newest page again: 55 edited, 57 deleted on the service, 61 new.
  MessagesResp next = page(53, 61, true);
  // The page starts at 53, so index 2 is message 55 and index 4 is 57.
  next.Messages[2].Text = "исправлено";
  next.Messages.erase(next.Messages.begin() + 4);
  ASSERT_TRUE(s->writePage("c1", next, ""));
  std::optional<MessagesResp> got = s->latest("c1", 60);
  ASSERT_TRUE(got);
  // 57 lies within the span of the new page but is missing from it, so it was dropped. 51 and 52
  // lie before the span and stay.
  EXPECT_EQ(ids(*got),
            (std::vector<std::string>{"51", "52", "53", "54", "55", "56", "58", "59", "60", "61"}));
  EXPECT_EQ(got->Messages[4].Text, "исправлено");
  EXPECT_EQ(s->latest("c1", 3).value().Messages.front().ID, "59");

  // Before 53 the store knows 51 and 52, and nothing before 51.
  got = s->older("c1", "53", 60);
  ASSERT_TRUE(got);
  EXPECT_EQ(ids(*got), (std::vector<std::string>{"51", "52"}));
  EXPECT_TRUE(got->HasMore);
  // No value means that the store cannot tell what comes before, so the service must be asked.
  EXPECT_FALSE(s->older("c1", "51", 60));
  EXPECT_FALSE(s->older("c1", "unknown", 60));

  // An older page from the service joins on: then the store can go on.
  ASSERT_TRUE(s->writePage("c1", page(41, 50, true), "51"));
  // The five before 53 now run across the join: 48 to 50 from the older page, 51 and 52 from the
  // first.
  got = s->older("c1", "53", 5);
  ASSERT_TRUE(got);
  EXPECT_EQ(ids(*got), (std::vector<std::string>{"48", "49", "50", "51", "52"}));
  // The chat's first page: nothing older at all.
  ASSERT_TRUE(s->writePage("c1", page(1, 40, false), "41"));
  got = s->older("c1", "11", 60);
  ASSERT_TRUE(got);
  EXPECT_EQ(ids(*got).size(), 10u);
  EXPECT_FALSE(got->HasMore);
  // The start of the chat is known here, so the answer is an empty page rather than no value as
  // before.
  got = s->older("c1", "1", 60);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->Messages.empty());
  EXPECT_FALSE(got->HasMore);

  // A newest page with no overlap leaves a gap the store does not bridge.
  ASSERT_TRUE(s->writePage("c1", page(200, 205, true), ""));
  EXPECT_FALSE(s->older("c1", "200", 60));
  // The stretch before the gap is kept and can still be read from inside.
  EXPECT_EQ(ids(*s->older("c1", "61", 2)), (std::vector<std::string>{"59", "60"}));
}

TEST_F(StoreTest, BoundsDropTheOldestOfTheChatsOpenedLongestAgo) {
  auto s = open("u1", Bounds{.perChat = 6, .total = 10});
  ASSERT_TRUE(s->writePage("old", page(1, 5, false), ""));
  // The pause makes the opening times differ, since they decide which chat gives up messages
  // first.
  std::this_thread::sleep_for(5ms);  // opened later
  // Eight messages come and six stay, 13 to 18. With the five in "old" that makes 11, one above
  // the total, so "old" loses message 1.
  ASSERT_TRUE(s->writePage("c1", page(11, 18, true), ""));
  // Six at most in c1: 11 and 12 went, and 13 has lost what was before it.
  std::optional<MessagesResp> got = s->latest("c1", 60);
  ASSERT_TRUE(got);
  EXPECT_EQ(ids(*got).front(), "13");
  EXPECT_EQ(ids(*got).size(), 6u);
  // Messages were cut from the front, so there is more to fetch, and older() refuses to answer
  // from 13 on.
  EXPECT_TRUE(got->HasMore);
  EXPECT_FALSE(s->older("c1", "13", 60));
  // Ten in all: the chat opened longest ago gave its oldest.
  got = s->latest("old", 60);
  ASSERT_TRUE(got);
  EXPECT_EQ(ids(*got), (std::vector<std::string>{"2", "3", "4", "5"}));
  EXPECT_TRUE(got->HasMore);  // its first message is gone
  EXPECT_EQ(s->messageCount(), 10);
}

TEST_F(StoreTest, AFileOfTheFirstVersionIsBroughtUpToDate) {
  fs::create_directories(dir_);
  {
    // The old tables are laid out by hand, with user_version 1, and the connection closes before
    // the store opens the file.
    DbResult<Connection> c = Connection::open(file(), 1000ms);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->exec(
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE chats(id TEXT PRIMARY KEY, title TEXT NOT NULL, kind TEXT NOT NULL,"
        " peer_id TEXT NOT NULL, peer_username TEXT NOT NULL, preview TEXT NOT NULL,"
        " last_id TEXT NOT NULL, draft TEXT NOT NULL, last_ts INT NOT NULL,"
        " unread INT NOT NULL, flags INT NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE heads(chat TEXT PRIMARY KEY, head TEXT NOT NULL, users TEXT NOT NULL,"
        " peer_read INT NOT NULL, start_id TEXT, opened INT NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE messages(chat TEXT NOT NULL, id TEXT NOT NULL, ts INT NOT NULL,"
        " pos INT NOT NULL, linked INT NOT NULL, body TEXT NOT NULL,"
        " PRIMARY KEY(chat, id)) WITHOUT ROWID;"
        "CREATE INDEX messages_order ON messages(chat, ts, pos);"
        "INSERT INTO meta VALUES('user', 'u1');"
        "INSERT INTO chats VALUES('old', 'Старый', 'direct', '', '', 'эй', '', '', 5, 1, 64);"
        "PRAGMA user_version = 1;"));
  }
  auto s = open();
  const std::optional<PackedChats> list = s->chats();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title(0), "Старый");
  // A write after the upgrade shows that the tables fit the present statements, not just that the
  // old row can be read.
  EXPECT_TRUE(s->writeChats(ChatList({chat("a", 9), chat("old", 5)})));
  s.reset();
  DbResult<Connection> c = Connection::open(file(), 1000ms);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->number("PRAGMA user_version").value(), Store::kVersion);
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(StoreTest, DamagedStoresAreMovedAsideOrLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(StoreTest&)> make;
    bool movedAside;  // else nemta runs without it and leaves the file
  };
  const std::vector<Case> cases = {
      {"not a database", [](StoreTest& t) { writeBytes(t.file(), std::string(8192, 'x')); }, true},
      {"truncated",
       [](StoreTest& t) {
         {
           // The scope closes the store before the file is cut. Two thousand chats make it large
           // enough for half of it to matter.
           auto s = t.open();
           std::vector<Chat> many;
           for (int i = 0; i < 2000; ++i)
             many.push_back(chat("c" + std::to_string(i), i));
           ASSERT_TRUE(s->writeChats(ChatList(many)));
         }
         // Moves the write-ahead log into the main file and empties it. Otherwise the rows could
         // still be in the log, and cutting the file would damage little.
         ASSERT_TRUE(Connection::open(t.file(), 1000ms)->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
         fs::resize_file(t.file(), fs::file_size(t.file()) / 2);
       },
       true},
      {"another program's schema",
       [](StoreTest& t) {
         ASSERT_TRUE(Connection::open(t.file(), 1000ms)->exec("CREATE TABLE notes(x)"));
       },
       true},
      {"a newer version",
       [](StoreTest& t) {
         // A higher version may come from a newer program that still needs the file, so it is
         // neither moved nor changed.
         ASSERT_TRUE(Connection::open(t.file(), 1000ms)->exec("PRAGMA user_version = 99"));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(*this);
    // Calls Store::open directly, because the fixture's open() expects a store and drops the note
    // checked here.
    Opened o = Store::open(dir(), "u1");
    if (c.movedAside) {
      ASSERT_TRUE(o.store);
      EXPECT_NE(o.note.find("повреждена"), std::string::npos) << o.note;
      EXPECT_TRUE(fs::exists(file() + ".damaged"));
      // The replacement starts empty and takes writes, so damage costs the stored data but not the
      // store.
      EXPECT_FALSE(o.store->chats());
      EXPECT_TRUE(o.store->writeChats(ChatList({chat("a", 1)})));
    } else {
      EXPECT_FALSE(o.store);
      EXPECT_NE(o.note.find("работаю без неё"), std::string::npos) << o.note;
      EXPECT_FALSE(fs::exists(file() + ".damaged"));
    }
  }
}

#ifndef _WIN32
TEST_F(StoreTest, AStoreThatCannotBeWrittenMeansNoStore) {
  fs::create_directories(dir_);
  if (::geteuid() == 0) {
    // Root writes into any folder: a folder where the file should be
    // cannot be opened for writing either.
    fs::create_directories(file());
  } else {
    // The folder can be entered and listed, but no file can be created in it.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  Opened o = Store::open(dir(), "u1");
  EXPECT_FALSE(o.store);
  EXPECT_NE(o.note.find("только для чтения"), std::string::npos) << o.note;
}

TEST_F(StoreTest, FilesAreTheOwnersOnly) {
  {
    auto s = open();
    ASSERT_TRUE(s->writeChats(ChatList({chat("a", 1)})));
    // Checked while the store is open, since SQLite removes the -wal and -shm files when the last
    // connection closes.
    for (const char* end : {"", "-wal", "-shm"}) {
      struct stat st {};
      ASSERT_EQ(::stat((file() + end).c_str(), &st), 0) << end;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << end;
    }
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}
#endif

// Both users share one folder and file; the second one's opening deletes what the first stored,
// instead of keeping it hidden.
TEST_F(StoreTest, AnotherUsersStoreIsDeletedNotShown) {
  {
    auto s = open("u1");
    ASSERT_TRUE(s->writeChats(ChatList({chat("secret", 1)})));
    ASSERT_TRUE(s->writePage("secret", page(1, 3, false), ""));
  }
  auto s = open("u2");
  EXPECT_FALSE(s->chats());
  EXPECT_FALSE(s->latest("secret", 60));
  // Closed first, so that the opening for u1 below is the file's only user.
  s.reset();
  // And the first user's is gone for good.
  EXPECT_FALSE(open("u1")->chats());
}

TEST_F(StoreTest, AWriteLockedOutPastASecondStopsTheStoreAndSaysSo) {
  auto s = open();
  std::string said;
  s->setOnFailure([&](const std::string& why) { said = why; });
  DbResult<Connection> other = Connection::open(file(), 1000ms);
  ASSERT_TRUE(other);
  // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write and
  // lock nobody out.
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  EXPECT_FALSE(s->writeChats(ChatList({chat("a", 1)})));
  EXPECT_NE(said.find("занята"), std::string::npos) << said;
  // One failed write turns the store off, and the reason goes to the callback before writeChats
  // returns.
  EXPECT_FALSE(s->working());
  ASSERT_TRUE(other->exec("ROLLBACK"));
}

// Both are open before anything is written, so what one reads must come from the shared file and
// not from its state at opening.
TEST_F(StoreTest, TwoInstancesSeeEachOthersWrites) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a->writeChats(ChatList({chat("a", 1)})));
  ASSERT_TRUE(b->chats());
  ASSERT_TRUE(b->writePage("a", page(1, 2, false), ""));
  EXPECT_EQ(ids(*a->latest("a", 60)), (std::vector<std::string>{"1", "2"}));
}

TEST_F(StoreTest, WritesHandedToTheWriterAreThereAfterItDrains) {
  auto s = open();
  {
    // The jobs hold `s` by reference, so the writer lives in an inner scope and ends before the
    // store does.
    Writer w;
    for (int i = 0; i < 20; ++i) {
      w.put("page " + std::to_string(i),
            [&s, i] { s->writePage("c" + std::to_string(i), page(1, 60, false), ""); });
    }
    w.put("chats", [&s] { s->writeChats(ChatList({chat("a", 1)})); });
    EXPECT_TRUE(w.drain(2s));
  }
  // Twenty chats of 60 messages, 1200 in all: none of the queued pages was lost.
  EXPECT_EQ(s->messageCount(), 20 * 60);
  EXPECT_TRUE(s->chats());
}

TEST_F(StoreTest, RemovingLeavesNoFile) {
  fs::create_directories(dir_);
  // A file set aside by an earlier run belongs to the store as well, so removeStore has to take it
  // along.
  writeBytes(file() + ".damaged", "x");
  {
    auto s = open();
    ASSERT_TRUE(s->writeChats(ChatList({chat("a", 1)})));
  }
  removeStore(dir());
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace nemta::store

namespace nemta::store {
namespace {

class FindTest : public StoreTest {
 protected:
  void SetUp() override {
    // The base has to go first, as it picks the folder that open() uses.
    StoreTest::SetUp();
    s = open();
    MessagesResp a = page(1, 0, false);
    a.Messages = {msg("1", 100, "Ёлка у Мира"), msg("2", 200, "Привет, как дела?"),
                  msg("3", 300, "\"кавычки\" * (скобки) NEAR AND -минус"),
                  msg("4", 400, "удалённое слово тайна"), msg("5", 500, "шифр тайна")};
    // These two share the word "тайна" with no other message, so a search for it must find
    // nothing.
    a.Messages[3].Deleted = true;
    a.Messages[4].E2E = true;
    ASSERT_TRUE(s->writePage("c1", a, ""));
    MessagesResp b = page(1, 0, false);
    b.Chat.ID = "c2";
    // Its time, 250, lies between messages 2 and 3 of c1, so "привет" gives c2/9 before c1/2 at
    // 200.
    b.Messages = {msg("9", 250, "привет из второго чата")};
    ASSERT_TRUE(s->writePage("c2", b, ""));
  }
  std::vector<std::string> found(std::string_view text) {
    std::vector<std::string> out;
    for (const Store::Found& f : s->find(text, 50))
      out.push_back(f.cid + "/" + f.message.ID);
    return out;
  }
  std::unique_ptr<Store> s;
};

TEST_F(FindTest, WordsAreFoundAsTheyAreWritten) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    V want;
  } cases[] = {
      {"елка", {"c1/1"}},  // ё as е, and case
      {"ЁЛКА", {"c1/1"}},
      {"мира", {"c1/1"}},
      {"привет", {"c2/9", "c1/2"}},  // newest first, across chats
      {"прив", {"c2/9", "c1/2"}},    // the last word as its start
      {"привет ", {"c2/9", "c1/2"}},
      {"при ", {}},               // a finished word is a whole word
      {"привет чата", {"c2/9"}},  // every word
      {"чата привет", {"c2/9"}},
      {"\"кавычки\"", {"c1/3"}},  // syntax is text
      {"* NEAR", {"c1/3"}},
      {"(скобки)", {"c1/3"}},
      {"-минус AND", {"c1/3"}},
      {"\"", {}},
      {"*", {}},
      {"(", {}},
      {"   ", {}},
      {"", {}},
      {"тайна", {}},  // deleted and end-to-end messages are not found
  };
  for (const auto& c : cases)
    EXPECT_EQ(found(c.text), c.want) << c.text;
  // Control characters part words: a NUL once made the index refuse the
  // query, which turned the store off.
  EXPECT_EQ(found(std::string_view("привет\0чата", 21)), V{"c2/9"});
  // The literal is split so that the digit does not become part of the octal escape before it.
  EXPECT_EQ(found(std::string_view("\0\0"
                                   "1",
                                   3)),
            V{});
  // ESC parts the words, leaving "привет" and a last word that starts with "a". Message 3 has
  // "AND" but no "привет", so nothing matches both.
  EXPECT_EQ(found("привет\x1b[A"), V{});
  // An ordinary search still works after the odd ones, so none of them turned the store off.
  EXPECT_EQ(found("прив"), (V{"c2/9", "c1/2"}));
  const std::vector<Store::Found> named = s->find("чата", 50);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].sender, "Маша");
  EXPECT_EQ(named[0].message.Text, "привет из второго чата");
}

TEST_F(FindTest, TheIndexFollowsWhatTheStoreHolds) {
  // A later page has the message as it now reads, or deleted.
  MessagesResp later = page(1, 0, false);
  // Message 1 is reworded and 3 is deleted below. The index must forget the old words as well as
  // learn the new.
  later.Messages = {msg("1", 100, "Сосна у Мира"), msg("2", 200, "Привет, как дела?"),
                    msg("3", 300, "\"кавычки\" * (скобки) NEAR AND -минус"),
                    msg("4", 400, "удалённое слово тайна"), msg("5", 500, "шифр тайна")};
  later.Messages[2].Deleted = true;
  ASSERT_TRUE(s->writePage("c1", later, ""));
  EXPECT_EQ(found("елка"), std::vector<std::string>{});
  EXPECT_EQ(found("сосна"), std::vector<std::string>{"c1/1"});
  EXPECT_EQ(found("скобки"), std::vector<std::string>{});
  // The chat leaving the list takes its messages out of the index.
  ASSERT_TRUE(s->writeChats(ChatList({chat("c1", 1), chat("c2", 1)})));
  // The list before this one held both chats, so here c1 counts as having left. Its message 2 also
  // said "привет" and is no longer found.
  ASSERT_TRUE(s->writeChats(ChatList({chat("c2", 1)})));
  EXPECT_EQ(found("привет"), std::vector<std::string>{"c2/9"});
}

TEST_F(FindTest, TheBoundsTakeFromTheIndexWhatTheyTake) {
  // The store is closed before the same file is opened again with tighter bounds.
  s.reset();
  s = open("u1", Bounds{.perChat = 3, .total = 100});
  MessagesResp p = page(1, 0, true);
  for (int i = 1; i <= 5; ++i)
    p.Messages.push_back(msg(std::to_string(i), 1000 + i, "слово"));
  ASSERT_TRUE(s->writePage("c3", p, ""));
  // Five messages share the word, but three per chat are kept. The two oldest are gone from the
  // search too, and the rest come newest first.
  EXPECT_EQ(found("слово"), (std::vector<std::string>{"c3/5", "c3/4", "c3/3"}));
}

}  // namespace
}  // namespace nemta::store
