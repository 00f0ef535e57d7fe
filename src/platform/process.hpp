// Starting a helper process in the background: its standard streams on the
// null device, nobody waiting for it, and a thread of its own that reaps it
// so no zombie is left. True when it could be started.
#pragma once

#include <string>
#include <vector>

namespace nemta::platform {

#ifdef _WIN32
// `commandLine` as CreateProcess takes it; `environment` a double-NUL
// terminated UTF-16 block, or empty for the parent's own.
bool startInBackground(std::wstring commandLine, const std::wstring& environment = {});
#else
// `argv[0]` is looked up on PATH; `env` empty means the parent's own.
bool startInBackground(const std::vector<std::string>& argv,
                       const std::vector<std::string>& env = {});
#endif

}  // namespace nemta::platform
