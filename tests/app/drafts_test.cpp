// The drafts file: one user's drafts, written owner-only, anything damaged
// or foreign read as none.
#include "app/drafts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/env.hpp"

namespace nemta {
namespace {

namespace fs = std::filesystem;

class DraftsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("nemta-drafts-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
    testing::setEnv(testing::kConfigDirVariable, root_.string());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
    testing::unsetEnv(testing::kConfigDirVariable);
  }
  fs::path file() const { return root_ / "nemta" / "drafts.json"; }
  void write(const std::string& bytes) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }

  fs::path root_;
};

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
  for (const std::string& bytes : cases) {
    write(bytes);
    EXPECT_TRUE(loadDrafts("u_me").empty()) << bytes;
  }
  saveDrafts("u_me", sample());
  EXPECT_EQ(loadDrafts("u_me"), sample());
}

}  // namespace
}  // namespace nemta
