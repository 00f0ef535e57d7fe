// Opening an address on Linux (xdg-open) and macOS (open), after the
// user's own $BROWSER.
#include <cstdlib>
#include <string>

#include "platform/browser.hpp"
#include "platform/process.hpp"

namespace nemta::platform {

bool openBrowser(std::string_view url) {
  if (!isWebAddress(url)) return false;
  // $BROWSER, as sensible-browser and many programs read it: programs
  // separated by colons, the first that starts wins. Each runs with the
  // address as its one argument and no shell, so nothing in the address
  // is ever a command.
  if (const char* browsers = std::getenv("BROWSER"); browsers != nullptr) {
    const std::string_view all(browsers);
    for (std::size_t at = 0; at <= all.size();) {
      std::size_t end = all.find(':', at);
      if (end == std::string_view::npos) end = all.size();
      const std::string program(all.substr(at, end - at));
      if (!program.empty() && startInBackground({program, std::string(url)})) return true;
      at = end + 1;
    }
  }
#ifdef __APPLE__
  return startInBackground({"open", std::string(url)});
#else
  return startInBackground({"xdg-open", std::string(url)});
#endif
}

}  // namespace nemta::platform
