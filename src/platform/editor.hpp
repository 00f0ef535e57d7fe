// The user's editor for a text, run as git runs it: the text goes into a
// new file in a folder made for it that only the user can reach, the
// editor runs on that file with the terminal as the caller left it, and
// the file's text comes back. The folder goes afterwards, whatever happened.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace nemta::platform {

inline constexpr std::string_view kEditorFile = "nemta-message.txt";

struct EditorFailure {
  enum class Kind {
    kNotStarted,  // `reason` says why
    kExitStatus,  // it ended with `status`, not 0
    kUnreadable,  // it ended well, but its file could not be read back
  };
  Kind kind = Kind::kNotStarted;
  int status = 0;
  std::string reason;
};

// What the user asked for: VISUAL, else EDITOR (empty ones skipped); else
// `editor` on the PATH, else vi; on Windows notepad.exe by its full path in
// the Windows folder. A command line that may carry arguments.
std::string editorCommand();

// The text as the editor's file: every line ended, the last one too, by
// the system's line end (CR LF on Windows), as editors and tools that add a
// line expect. The way back takes one final line end off again.
std::string editorFileText(std::string_view text);

// Blocks until the editor ends: the file's text as the editor left it.
std::expected<std::string, EditorFailure> editInEditor(std::string_view text);

}  // namespace nemta::platform
