// Opening an address on Linux (xdg-open) and macOS (open).
#include "platform/browser.hpp"
#include "platform/process.hpp"

namespace nemta::platform {

bool openBrowser(std::string_view url) {
  if (!isWebAddress(url)) return false;
#ifdef __APPLE__
  return startInBackground({"open", std::string(url)});
#else
  return startInBackground({"xdg-open", std::string(url)});
#endif
}

}  // namespace nemta::platform
