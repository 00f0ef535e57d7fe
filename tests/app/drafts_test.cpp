// The drafts file: one user's drafts, written owner-only, anything damaged
// or foreign read as none.
#include "app/drafts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/files.hpp"
#include "support/config_folder.hpp"

namespace nemta {
namespace {

namespace fs = std::filesystem;

// Checks draft storage at three levels: the functions that write and read one user's file, the
// merge of three draft maps, and DraftsStore, which applies that merge under a lock file. A store
// has to be loaded before it saves, because a save is judged against what that same store last
// loaded or saved. The fixture gives the tests a config folder, the path of drafts.json in it and
// a way to put raw bytes there.
class DraftsFileTest : public testing::ConfigFolderTest {
 protected:
  DraftsFileTest() : ConfigFolderTest("drafts.json") {}
};

// Holds two shapes: text with a reply, and an entry with neither. The round trip compares the
// whole map, so the blank entry has to come back too.
Drafts sample() {
  Message reply;
  reply.ID = "m7";
  reply.SenderID = "u_anya";
  reply.Text = "Во сколько?";
  return {{"c_anya", {"Давай в семь", reply}}, {"c_oleg", {"", std::nullopt}}};
}

TEST_F(DraftsFileTest, SavedDraftsComeBackForTheSameUserOnly) {
  EXPECT_EQ(draftsPath(), file().string());
  saveDrafts("u_me", sample());
  EXPECT_EQ(loadDrafts("u_me"), sample());
  EXPECT_TRUE(loadDrafts("u_other").empty());
  EXPECT_TRUE(loadDrafts("").empty());
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type that
  // st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif
  saveDrafts("u_me", {});  // nothing left: no file
  EXPECT_FALSE(fs::exists(file()));
  saveDrafts("u_me", sample());
  removeDrafts();
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(DraftsFileTest, DamagedFilesLoadAsNoneAndAreReplaced) {
  const std::string cases[] = {
      "",
      "{",
      "null",
      "[1,2]",
      R"({"user":"u_me","chats":{"c1":{"text":5}}})",
      R"({"user":"u_me","chats":[]})",
      R"({"user":7,"chats":{"c1":{"text":"x"}}})",
      std::string("{\"user\":\"u_me\",\"chats\":{\"c1\":{\"text\":\"a\0b\"}}}", 43),
  };
  // The cases break at different depths: bytes that are not JSON, JSON that is not an object, then
  // objects with the wrong type for the text, the chats or the user.
  for (const std::string& bytes : cases) {
    write(bytes);
    EXPECT_TRUE(loadDrafts("u_me").empty()) << bytes;
  }
  // The last damaged file is still on disk here, so this save has to replace it.
  saveDrafts("u_me", sample());
  EXPECT_EQ(loadDrafts("u_me"), sample());
}

Draft text(std::string t) {
  return {std::move(t), std::nullopt};
}

Draft replying(std::string t, std::string id) {
  Message m;
  m.ID = std::move(id);
  return {std::move(t), m};
}

// The choice is made chat by chat. Where mine equals base, the file's state is kept, even if that
// is no entry; where they differ, mine is taken, even if that is no entry. In the "cleared
// elsewhere" case c_mama is "old" in both base and mine, so its absence from the file stands,
// while c_oleg is missing from base and is written.
TEST(MergeDrafts, OnlyTheChatsThisProcessChangedGoOverTheFile) {
  struct Case {
    const char* what;
    Drafts onDisk, base, mine, want;
  };
  const Case cases[] = {
      {"another process's chat is kept",
       {{"c_mama", text("A: мама")}},
       {},
       {{"c_oleg", text("B")}},
       {{"c_mama", text("A: мама")}, {"c_oleg", text("B")}}},
      {"a chat this process did not touch keeps the file's newer text",
       {{"c_mama", text("newer")}},
       {{"c_mama", text("older")}},
       {{"c_mama", text("older")}},
       {{"c_mama", text("newer")}}},
      {"a chat changed here takes this process's text",
       {{"c_mama", text("theirs")}},
       {{"c_mama", text("old")}},
       {{"c_mama", text("mine")}},
       {{"c_mama", text("mine")}}},
      {"a draft cleared here is cleared in the file",
       {{"c_mama", text("old")}, {"c_oleg", text("B")}},
       {{"c_mama", text("old")}},
       {},
       {{"c_oleg", text("B")}}},
      {"a draft cleared elsewhere stays cleared",
       {},
       {{"c_mama", text("old")}},
       {{"c_mama", text("old")}, {"c_oleg", text("new")}},
       {{"c_oleg", text("new")}}},
      {"a reply alone is a change",
       {{"c_mama", text("x")}},
       {{"c_mama", text("x")}},
       {{"c_mama", replying("x", "m1")}},
       {{"c_mama", replying("x", "m1")}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mergeDrafts(c.onDisk, c.base, c.mine), c.want) << c.what;
  }
}

TEST_F(DraftsFileTest, TwoProcessesKeepEachOthersDrafts) {
  // Two stores in one process play the two processes. Both load before either saves, so both start
  // from an empty base.
  DraftsStore a("u_me"), b("u_me");
  a.load();
  b.load();
  a.save({{"c_mama", text("A: мама")}});
  b.save({{"c_oleg", text("B: олег")}});
  EXPECT_EQ(loadDrafts("u_me"), (Drafts{{"c_mama", text("A: мама")}, {"c_oleg", text("B: олег")}}));

  // The same chat in both: the later save wins, the other chat stays.
  a.save({{"c_mama", text("A again")}, {"c_oleg", text("A: олег")}});
  // For b, c_oleg differs from its own last save and is written. c_mama is in neither b's base nor
  // its new map, so the file's "A again" stays.
  b.save({{"c_oleg", text("B: олег, later")}});
  EXPECT_EQ(loadDrafts("u_me"),
            (Drafts{{"c_mama", text("A again")}, {"c_oleg", text("B: олег, later")}}));

  // Cleared in one process, a draft stays cleared: A's later save of
  // another chat does not bring it back.
  b.save({});
  EXPECT_EQ(loadDrafts("u_me"), (Drafts{{"c_mama", text("A again")}}));
  DraftsStore c("u_me");
  EXPECT_EQ(c.load(), (Drafts{{"c_mama", text("A again")}}));
  c.save({});
  // For a, c_mama and c_oleg equal its last save, so they count as untouched and stay cleared.
  // Only c_new is a change.
  a.save({{"c_mama", text("A again")}, {"c_oleg", text("A: олег")}, {"c_new", text("n")}});
  EXPECT_EQ(loadDrafts("u_me"), (Drafts{{"c_new", text("n")}}));
}

TEST_F(DraftsFileTest, ADamagedOrForeignFileIsReplacedByAllOfThisProcesssDrafts) {
  for (const std::string bytes : {"{", R"({"user":"u_other","chats":{"c1":{"text":"x"}}})"}) {
    DraftsStore a("u_me");
    write(R"({"user":"u_me","chats":{"c_mama":{"text":"kept"}}})");
    a.load();
    write(bytes);
    // c_mama equals what a loaded, so the chat-by-chat rule alone would leave it out. With no
    // usable file to merge into, the whole map has to be written.
    a.save({{"c_mama", text("kept")}, {"c_oleg", text("new")}});
    EXPECT_EQ(loadDrafts("u_me"), (Drafts{{"c_mama", text("kept")}, {"c_oleg", text("new")}}))
        << bytes;
  }
}

TEST_F(DraftsFileTest, ASaveWaitsForTheLockAndHoldsItOnlyWhileWriting) {
  DraftsStore a("u_me");
  a.load();
  fs::create_directories(file().parent_path());
  const std::string lock = (file().parent_path() / "drafts.lock").string();
  std::atomic<bool> saved{false};
  // Declared outside the block so that the join comes after the lock is released; joining inside
  // would wait forever for a save that is itself waiting.
  std::thread writer;
  {
    auto held = platform::FileLock::take(lock);
    ASSERT_TRUE(held);
    writer = std::thread([&] {
      a.save({{"c_mama", text("A")}});
      saved = true;
    });
    // Gives a save that ignored the lock time to show itself. A slow thread start cannot fail the
    // test, since nothing has been saved then either.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(saved.load());
    EXPECT_FALSE(fs::exists(file()));
  }
  writer.join();
  EXPECT_EQ(loadDrafts("u_me"), (Drafts{{"c_mama", text("A")}}));
  EXPECT_TRUE(platform::FileLock::take(lock));  // free again: this would wait forever
  removeDrafts();
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(lock));
}

}  // namespace
}  // namespace nemta
