// The user's editor: which one, the private file it is given, what comes
// back, and that nothing is left behind.
#include "platform/editor.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace nemta::platform {
namespace {

namespace fs = std::filesystem;

// Sets variables for one test and puts back what was there.
class Env {
 public:
  // A name saved without a value was unset before the test, so it is unset again rather than left
  // empty.
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change of a name saves the old value; a second one would save the test's own.
    if (!saved_.contains(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Clears what an interrupted run may have left under the same name, so the folder starts empty.
fs::path freshDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("nemta-editor-test-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Editor, VisualThenEditorThenEditorOnThePathThenVi) {
  const fs::path bin = freshDir("path");
  { std::ofstream(bin / "editor") << "#!/bin/sh\n"; }
  fs::permissions(bin / "editor", fs::perms::owner_all);
  struct Case {
    std::optional<std::string> visual, editor;
    bool editorOnPath;
    std::string chosen;
  };
  const Case cases[] = {
      {"vim -u NONE", "nano", true, "vim -u NONE"},
      {"", "nano", true, "nano"},  // an empty variable counts as unset
      {std::nullopt, "emacsclient -t", true, "emacsclient -t"},
      {std::nullopt, std::nullopt, true, "editor"},
      {std::nullopt, "", false, "vi"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the real variables are back before the next case and the final
    // removal.
    Env env;
    env.set("VISUAL", c.visual);
    env.set("EDITOR", c.editor);
    // PATH is this one folder or one that does not exist, so an `editor` installed on the machine
    // cannot change the outcome.
    env.set("PATH", c.editorOnPath ? bin.string() : (bin / "none").string());
    EXPECT_EQ(editorCommand(), c.chosen) << c.chosen;
  }
  fs::remove_all(bin);
}

// The editor is a shell command; $1 is the file. Each case runs it in a
// runtime folder whose name a shell would read as commands, had the file's
// name been pasted into the command line.
TEST(Editor, TextGoesThroughAPrivateFileAndNothingStays) {
  using Kind = EditorFailure::Kind;
  struct Case {
    std::string editor;
    std::expected<std::string, EditorFailure> result;
  };
  // The first editor logs modes, names and the old text, writes the new text and leaves a backup
  // "$1~", which must vanish as well. The semicolon in "exit 3;" keeps the command apart from what
  // is added after it. Death by signal 15 is reported as 128 + 15, the way a shell does.
  const Case cases[] = {
      {R"sh(f() { stat -c '%a %n' "$(dirname "$1")" "$1" > "$LOG"; cat "$1" >> "$LOG"; )sh"
       R"sh(printf 'новый\nтекст\n' > "$1"; touch "$1~"; }; f)sh",
       "новый\nтекст\n"},
      {"exit 3;", std::unexpected(EditorFailure{Kind::kExitStatus, 3, {}})},
      {"kill -TERM $$;", std::unexpected(EditorFailure{Kind::kExitStatus, 128 + 15, {}})},
      {"nemta-no-such-editor",
       std::unexpected(
           EditorFailure{Kind::kNotStarted, 0, "не найдена команда nemta-no-such-editor"})},
      {R"(f() { rm "$1"; }; f)",
       std::unexpected(EditorFailure{Kind::kUnreadable, 0, "файла нет, или он больше мегабайта"})},
  };
  // The log lies one level above, so that this folder can be checked for being empty.
  const fs::path run = freshDir("run") / "a b $(touch pwned) ;`touch pwned`";
  fs::create_directories(run);
  const fs::path log = run.parent_path() / "log";
  for (const Case& c : cases) {
    Env env;
    env.set("XDG_RUNTIME_DIR", run.string());
    env.set("VISUAL", c.editor);
    env.set("LOG", log.string());
    const auto got = editInEditor("старый\nтекст");
    ASSERT_EQ(got.has_value(), c.result.has_value()) << c.editor;
    if (got) {
      EXPECT_EQ(*got, *c.result);
    } else {
      EXPECT_EQ(got.error().kind, c.result.error().kind) << c.editor;
      EXPECT_EQ(got.error().status, c.result.error().status) << c.editor;
      EXPECT_EQ(got.error().reason, c.result.error().reason) << c.editor;
    }
    // Holds for the failures too: the private folder goes whether or not a text came back.
    EXPECT_TRUE(fs::is_empty(run)) << c.editor;
  }
  // Only the first editor writes the log. The folder's line comes first with mode 700, then the
  // file's with 600, then the old text, which was given a closing line feed.
  const std::string seen = slurp(log);
  EXPECT_TRUE(seen.starts_with("700 " + run.string() + "/nemta-")) << seen;
  EXPECT_NE(seen.find("\n600 " + run.string() + "/nemta-"), std::string::npos) << seen;
  EXPECT_NE(seen.find("/nemta-message.txt\nстарый\nтекст\n"), std::string::npos) << seen;
  // A relative name would land in the working folder of the test or of the editor, so both places
  // are checked.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(run / "pwned"));
  fs::remove_all(run.parent_path());
}

}  // namespace
}  // namespace nemta::platform
