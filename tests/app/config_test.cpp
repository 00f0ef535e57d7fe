// Loading and saving the session file.
#include "app/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "support/env.hpp"

namespace nemta {
namespace {

namespace fs = std::filesystem;

class SessionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    root_ = (fs::temp_directory_path() / ("nemta-test-" + std::to_string(std::random_device()()) +
                                          "-" + std::to_string(++made)))
                .string();
    fs::create_directories(root_);
    testing::setEnv(testing::kConfigDirVariable, root_);
    testing::unsetEnv("NEMTA_HOST");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
    testing::unsetEnv(testing::kConfigDirVariable);
    testing::unsetEnv("NEMTA_HOST");
  }

  fs::path dir() const { return fs::path(root_) / "nemta"; }
  fs::path file() const { return dir() / "session.json"; }

  void writeFile(const std::string& bytes) {
    fs::create_directories(dir());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  std::string readFile() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
  }
#ifndef _WIN32
  static unsigned mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
#endif

  std::string root_;
};

const std::string kStored = R"({"host":"https://a.example","cookies":[{"name":"sid","value":"1"}],)"
                            R"("user":{"id":"u1","username":"ivan","name":"Иван"},"notify":false})";

TEST_F(SessionFileTest, LoadsEachCase) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    const char* env;  // NEMTA_HOST, null when unset
    std::string host;
    std::size_t cookies;
    std::optional<bool> notify;
  };
  const std::string def(defaultHost());
  const Case cases[] = {
      {"no file", std::nullopt, nullptr, def, 0, std::nullopt},
      {"stored", kStored, nullptr, "https://a.example", 1, false},
      {"only a brace", "{", nullptr, def, 0, std::nullopt},
      {"trailing data", kStored + "x", nullptr, def, 0, std::nullopt},
      {"not an object", "[1,2]", nullptr, def, 0, std::nullopt},
      {"notify as text",
       R"({"host":"https://a.example","cookies":[{"name":"sid","value":"1"}],"notify":"yes"})",
       nullptr, "https://a.example", 1, std::nullopt},
      {"capital Host", R"({"Host":"https://b.example","NOTIFY":true})", nullptr,
       "https://b.example", 0, true},
      {"null cookies", R"({"host":"https://a.example","cookies":null})", nullptr,
       "https://a.example", 0, std::nullopt},
      {"NEMTA_HOST equal", kStored, "https://a.example", "https://a.example", 1, false},
      {"NEMTA_HOST with slash", kStored, "https://a.example/", "https://a.example/", 0, false},
      {"NEMTA_HOST other case", kStored, "https://A.example", "https://A.example", 0, false},
      {"NEMTA_HOST, no stored host", R"({"cookies":[{"name":"sid","value":"1"}]})",
       "https://a.example", "https://a.example", 0, std::nullopt},
      {"NEMTA_HOST empty", kStored, "", "https://a.example", 1, false},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), nullptr, def, 0,
       std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove(file());
    if (c.file) writeFile(*c.file);
    if (c.env) {
      testing::setEnv("NEMTA_HOST", c.env);
    } else {
      testing::unsetEnv("NEMTA_HOST");
    }
    config cfg = loadConfig();
    EXPECT_EQ(cfg.Host, c.host) << c.name;
    EXPECT_EQ(cfg.Cookies.size(), c.cookies) << c.name;
    EXPECT_EQ(cfg.Notify, c.notify) << c.name;
  }
}

TEST_F(SessionFileTest, InvalidUtf8LoadsAsReplacementCharacters) {
  writeFile("{\"host\":\"https://a.example\",\"user\":{\"name\":\"\xd0\x98\xff\"}}");
  config cfg = loadConfig();
  EXPECT_EQ(cfg.Host, "https://a.example");
  EXPECT_EQ(cfg.User.Name, "И\uFFFD");
}

TEST_F(SessionFileTest, HostileFilesLoadEmptyAndTheNextSaveReplacesThem) {
  // Too large to be a session file.
  writeFile(std::string(4 << 20, ' ') + kStored);
  EXPECT_EQ(loadConfig().Host, defaultHost());

#ifndef _WIN32
  // A FIFO would block a plain read forever.
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(loadConfig().Host, defaultHost());
  fs::remove(file());
#endif

  writeFile(std::string(4 << 20, ' ') + kStored);
  config cfg;
  cfg.Host = "https://c.example";
  save(cfg);
  EXPECT_EQ(loadConfig().Host, "https://c.example");
  EXPECT_LT(fs::file_size(file()), 200u);
}

TEST_F(SessionFileTest, SaveWritesOwnerOnlyFileInOrderWithoutTemporary) {
  config cfg;
  cfg.Host = "https://a.example";
  cfg.Cookies = {{"sid", "1"}};
  cfg.User = {"u1", "ivan", "Иван"};
  save(cfg);
  EXPECT_EQ(readFile(),
            "{\n"
            "  \"host\": \"https://a.example\",\n"
            "  \"cookies\": [\n"
            "    {\n"
            "      \"name\": \"sid\",\n"
            "      \"value\": \"1\"\n"
            "    }\n"
            "  ],\n"
            "  \"user\": {\n"
            "    \"id\": \"u1\",\n"
            "    \"username\": \"ivan\",\n"
            "    \"name\": \"Иван\"\n"
            "  }\n"
            "}");
#ifndef _WIN32
  EXPECT_EQ(mode(file()), 0600u);
  EXPECT_EQ(mode(dir()), 0700u);
#endif
  EXPECT_FALSE(fs::exists(dir() / "session.json.tmp"));

  cfg.Notify = false;
  cfg.Cookies.clear();
  save(cfg);
  const std::string text = readFile();
  EXPECT_NE(text.find("\"cookies\": [],"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("  \"notify\": false\n}")) << text;

  config back = loadConfig();
  EXPECT_EQ(back.Host, cfg.Host);
  EXPECT_EQ(back.User.Name, "Иван");
  EXPECT_EQ(back.Notify, false);
}

#ifndef _WIN32
TEST_F(SessionFileTest, SaveTightensAStaleTemporaryAndCreatesParents) {
  testing::setEnv("XDG_CONFIG_HOME", (fs::path(root_) / "a" / "b").string());
  const fs::path nested = fs::path(root_) / "a" / "b" / "nemta";
  fs::create_directories(nested);
  std::ofstream(nested / "session.json.tmp") << "partial";
  fs::permissions(nested / "session.json.tmp", fs::perms(0644));
  config cfg;
  cfg.Host = "https://a.example";
  save(cfg);
  EXPECT_EQ(mode(nested / "session.json"), 0600u);
  EXPECT_FALSE(fs::exists(nested / "session.json.tmp"));
}

#endif

TEST_F(SessionFileTest, FailedSaveIsSilentAndKeepsTheOldFile) {
  config cfg;
  cfg.Host = "https://a.example";
  save(cfg);
  const std::string before = readFile();
#ifndef _WIN32
  if (::geteuid() != 0) {  // root ignores directory permissions
    fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
    cfg.Host = "https://changed.example";
    save(cfg);
    fs::permissions(dir(), fs::perms::owner_all);
    EXPECT_EQ(readFile(), before);
  }
#endif
  // A configuration folder that is a plain file cannot hold the session.
  std::ofstream(fs::path(root_) / "blocked") << "x";
  testing::setEnv(testing::kConfigDirVariable, (fs::path(root_) / "blocked").string());
  save(cfg);  // must not crash or throw
}

TEST_F(SessionFileTest, ConcurrentSavesAlwaysLeaveACompleteFile) {
  config start;
  start.Host = "https://a.example";
  SessionFile shared(start);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};

  std::thread reader([&] {
    while (!done) {
      const std::string text = readFile();
      if (text.empty()) continue;  // before the first save
      config seen;
      if (!json::decode(text, seen) || seen.Host != "https://a.example") ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        shared.update([&](config& c) {
          c.Cookies = {{"sid", std::to_string(t) + "-" + std::to_string(i)}, {"csrf", "x"}};
        });
      }
    });
  }
  for (auto& w : writers)
    w.join();
  done = true;
  reader.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_FALSE(fs::exists(dir() / "session.json.tmp"));
  config last = loadConfig();
  ASSERT_EQ(last.Cookies.size(), 2u);
  EXPECT_EQ(last.Cookies, shared.snapshot().Cookies);
}

TEST_F(SessionFileTest, NoSaveAfterRemoveOrClose) {
  config cfg;
  cfg.Host = "https://a.example";
  cfg.Cookies = {{"sid", "1"}};
  SessionFile session(cfg);
  session.update([](config&) {});
  ASSERT_TRUE(fs::exists(file()));
  session.remove();
  EXPECT_FALSE(fs::exists(file()));
  // A request that finishes after the sign-out runs the save hook: the
  // session must not come back.
  session.update([](config& c) { c.Cookies = {{"sid", "2"}}; });
  EXPECT_FALSE(fs::exists(file()));

  SessionFile other(cfg);
  other.update([](config& c) { c.Cookies.clear(); });
  other.close();
  other.update([](config& c) { c.Cookies = {{"sid", "3"}}; });
  EXPECT_TRUE(loadConfig().Cookies.empty());
}

// The save after every answer writes only what differs from this program's
// own last write; the first one always writes, so that a file from before
// (another host, a hand-edited file) is brought up to date.
TEST_F(SessionFileTest, OnlyAChangedRecordIsWrittenAgain) {
  writeFile(kStored);
  config cfg = loadConfig();
  SessionFile session(cfg);
  session.update([](config&) {});
  const std::string first = readFile();
  EXPECT_NE(first, kStored);  // written in the program's own form
  fs::remove(file());
  session.update([](config&) {});
  EXPECT_FALSE(fs::exists(file())) << "an unchanged record was written again";
  session.update([](config& c) { c.Cookies = {{"sid", "2"}}; });
  ASSERT_TRUE(fs::exists(file()));
  EXPECT_EQ(loadConfig().Cookies, (std::vector<savedCookie>{{"sid", "2"}}));
}

#ifndef _WIN32
// Whatever sits at the temporary name can neither block the save, redirect
// it nor stop it, and nothing outside session.json changes.
TEST_F(SessionFileTest, SaveGoesPastWhateverHoldsTheTemporaryName) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& tmp, const fs::path& other)> plant;
  };
  const Case cases[] = {
      {"fifo",
       [](const fs::path& tmp, const fs::path&) { ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0); }},
      {"hard link",
       [](const fs::path& tmp, const fs::path& other) { fs::create_hard_link(other, tmp); }},
      {"symbolic link",
       [](const fs::path& tmp, const fs::path& other) { fs::create_symlink(other, tmp); }},
      {"dangling link",
       [](const fs::path& tmp, const fs::path& other) {
         fs::create_symlink(other.string() + ".gone", tmp);
       }},
      {"directory", [](const fs::path& tmp, const fs::path&) { fs::create_directory(tmp); }},
  };
  config cfg;
  cfg.Host = "https://a.example";
  cfg.Cookies = {{"sid", "secret"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir());
    fs::create_directories(dir());
    const fs::path tmp = dir() / "session.json.tmp";
    const fs::path other = fs::path(root_) / "other.txt";
    std::ofstream(other, std::ios::trunc) << "keep";
    fs::permissions(other, fs::perms(0644));
    c.plant(tmp, other);

    // An opening that blocks on the FIFO is freed after a while, so the
    // fault shows as a failure rather than a hang.
    std::atomic<bool> saved{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 200 && !saved; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (saved) return;
      const int reader = ::open(tmp.c_str(), O_RDONLY | O_NONBLOCK);
      while (!saved)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (reader >= 0) ::close(reader);
    });
    SessionFile(cfg).update([](config&) {});
    saved = true;
    watchdog.join();

    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(mode(file()), 0600u);
    EXPECT_EQ(loadConfig().Cookies, cfg.Cookies);
    std::ifstream in(other);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "keep");
    EXPECT_EQ(mode(other), 0644u);
    if (std::string(c.what) == "directory") {
      EXPECT_TRUE(fs::is_directory(tmp));
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir()))
      ++entries;
    EXPECT_EQ(entries, std::string(c.what) == "directory" ? 2 : 1) << "a temporary file was left";
  }
}

#endif

// The end of a run whose session was lost clears the cookies and closes the
// file in one step, so a save hook running at the same time cannot write
// the rejected cookies back.
TEST_F(SessionFileTest, ClearAndCloseIsOneStep) {
  config cfg;
  cfg.Host = "https://a.example";
  cfg.Cookies = {{"sid", "1"}};
  for (int round = 0; round < 20; ++round) {
    SessionFile session(cfg);
    std::atomic<bool> stop{false};
    std::thread hook([&] {
      while (!stop)
        session.update([](config& c) { c.Cookies = {{"sid", "rejected"}}; });
    });
    std::this_thread::yield();
    session.updateAndClose([](config& c) { c.Cookies.clear(); });
    stop = true;
    hook.join();
    EXPECT_TRUE(loadConfig().Cookies.empty());
    EXPECT_TRUE(session.snapshot().Cookies.empty());
  }
}

#ifndef _WIN32
TEST(ConfigPath, FollowsTheConfigurationDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string want;
  };
  const Case cases[] = {
      {"/x/conf", "/h", "/x/conf/nemta/session.json"},
      {"relative", "/h", "/h/.config/nemta/session.json"},
      {nullptr, "/h/", "/h/.config/nemta/session.json"},
      {"", "/h//a/../b", "/h/b/.config/nemta/session.json"},
      {nullptr, nullptr, ".config/nemta/session.json"},
      {nullptr, "", ".config/nemta/session.json"},
  };
  for (const auto& c : cases) {
    c.xdg ? testing::setEnv("XDG_CONFIG_HOME", c.xdg) : testing::unsetEnv("XDG_CONFIG_HOME");
    c.home ? testing::setEnv("HOME", c.home) : testing::unsetEnv("HOME");
    EXPECT_EQ(configPath(), c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}

#endif

}  // namespace
}  // namespace nemta
