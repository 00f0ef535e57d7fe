// Starting a helper process in the background: its standard streams on the
// null device, nobody waiting for it, and a thread of its own that reaps it
// so no zombie is left. True when it could be started.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nemta::platform {

#ifdef _WIN32
// `program` is a path under the system folder (L"rundll32.exe"), so a
// program of that name in the current folder or beside nemta.exe is never
// the one started; `arguments` as CreateProcess takes them; `environment` a
// double-NUL terminated UTF-16 block, or empty for the parent's own.
bool startInBackground(std::wstring_view program, std::wstring_view arguments,
                       const std::wstring& environment = {});
#else
// `argv[0]` is looked up on PATH; `env` empty means the parent's own.
bool startInBackground(const std::vector<std::string>& argv,
                       const std::vector<std::string>& env = {});
#endif

// Libraries load from the system folder only, never from the program's or
// the current folder (Windows; nothing to do elsewhere). First thing at start.
void loadLibrariesFromSystemOnly();

}  // namespace nemta::platform
