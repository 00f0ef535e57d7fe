// The editor's run, the same on every system.
#include "platform/editor.hpp"

#include "platform/editor_system.hpp"
#include "platform/files.hpp"

namespace nemta::platform {
namespace {

// Far beyond any message; a file past it is not read into memory.
constexpr std::size_t kMaxBack = 1 << 20;

// Removes the folder on every way out.
class Folder {
 public:
  explicit Folder(std::string path) : path_(std::move(path)) {}
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { editor::removeFolder(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string editorFileText(std::string_view text) {
  std::string out;
  // The spare sixteenth leaves room for two-byte line ends, and the 2 covers the one added after
  // the loop.
  out.reserve(text.size() + text.size() / 16 + 2);
  for (const char c : text) {
    if (c == '\n') {
      out += editor::lineEnd();
    } else {
      out += c;
    }
  }
  // Added even when the text already ends in a newline: with "\n" as line end, "a" becomes "a\n",
  // "a\n" becomes "a\n\n", and empty text becomes a single "\n".
  out += editor::lineEnd();
  return out;
}

std::expected<std::string, EditorFailure> editInEditor(std::string_view text) {
  using Kind = EditorFailure::Kind;
  auto made = editor::makePrivateFolder();
  if (!made) return std::unexpected(EditorFailure{Kind::kNotStarted, 0, made.error()});
  // Owns the folder from here on, so each later return removes it, but only after the result has
  // been built.
  const Folder folder(std::move(*made));
  const std::string file = folder.path() + std::string(kEditorFile);
  if (!editor::writeNewFile(file, editorFileText(text))) {
    return std::unexpected(EditorFailure{Kind::kNotStarted, 0, "не удалось записать файл"});
  }
  const auto status = editor::run(editorCommand(), file);
  if (!status) return std::unexpected(EditorFailure{Kind::kNotStarted, 0, status.error()});
  // A non-zero status discards the edit unread; on POSIX an editor killed by SIGINT gives 128 + 2
  // = 130.
  if (*status != 0) return std::unexpected(EditorFailure{Kind::kExitStatus, *status, {}});
  // Opened afresh by name, so an editor that saves by renaming a new file into place is read
  // correctly.
  std::optional<std::string> back = readFile(file, kMaxBack);
  if (!back) {
    return std::unexpected(
        EditorFailure{Kind::kUnreadable, 0, "файла нет, или он больше мегабайта"});
  }
  return std::move(*back);
}

}  // namespace nemta::platform
