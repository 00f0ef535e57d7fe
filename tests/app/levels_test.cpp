// The levels file: one user's chat levels, written owner-only, anything
// damaged or foreign read as none, a level of an unknown word left out.
#include "app/levels.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/config_folder.hpp"

namespace nemta {
namespace {

namespace fs = std::filesystem;

// Saves chat levels and reads them back as their owner, as another user and as an empty user, then
// gives loadLevels handwritten files. Damage counts at two depths: a file of the wrong shape
// yields no levels, while an unknown word costs only its own chat.
class LevelsFileTest : public testing::ConfigFolderTest {
 protected:
  LevelsFileTest() : ConfigFolderTest("levels.json") {}
};

// Covers three levels, kAll among them, and all must come back: a save may not drop one as if it
// were unset.
const Levels kSample = {{"c_team", NotifyLevel::kMentions},
                        {"c_news", NotifyLevel::kAll},
                        {"c_shop", NotifyLevel::kNone}};

TEST_F(LevelsFileTest, SavedLevelsComeBackForTheSameUserOnly) {
  EXPECT_EQ(levelsPath(), file().string());
  saveLevels("u_me", kSample);
  EXPECT_EQ(loadLevels("u_me"), kSample);
  EXPECT_TRUE(loadLevels("u_other").empty());
  EXPECT_TRUE(loadLevels("").empty());
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif
  saveLevels("u_me", {});  // nothing set: no file
  EXPECT_FALSE(fs::exists(file()));
  // Saved again because the empty save above has already deleted the file, and removeLevels needs
  // one to remove.
  saveLevels("u_me", kSample);
  removeLevels();
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(LevelsFileTest, DamagedFilesLoadAsNoneAndUnknownLevelsAreLeftOut) {
  for (const std::string bytes : {"", "{", "null", "[1,2]", R"({"user":"u_me","chats":[]})",
                                  R"({"user":"u_me","chats":{"c1":5}})", R"({"user":7})"}) {
    write(bytes);
    EXPECT_TRUE(loadLevels("u_me").empty()) << bytes;
  }
  // "loud" sits between two good entries, so reading has to go on past it to reach c3.
  write(R"({"user":"u_me","chats":{"c1":"mentions","c2":"loud","c3":"none"}})");
  EXPECT_EQ(loadLevels("u_me"),
            (Levels{{"c1", NotifyLevel::kMentions}, {"c3", NotifyLevel::kNone}}));
}

}  // namespace
}  // namespace nemta
