// The steps of the editor's run that differ per system (editor_posix.cpp,
// editor_windows.cpp); editor.cpp puts them together.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace nemta::platform::editor {

// How a line ends in a text file here: "\n", or "\r\n" on Windows.
std::string_view lineEnd();

// A new folder that only the user can reach, its path ending in the
// separator; or why there is none.
std::expected<std::string, std::string> makePrivateFolder();

// A new file, owner-only, never written through something already there.
bool writeNewFile(const std::string& path, std::string_view bytes);

// Runs the command line with `file` as its last argument, never read as
// part of the command, on the caller's terminal: its exit status, or why it
// did not start.
std::expected<int, std::string> run(const std::string& command, const std::string& file);

// The folder and whatever the editor left in it (backups, swap files).
void removeFolder(const std::string& folder);

}  // namespace nemta::platform::editor
