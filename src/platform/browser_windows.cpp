// Opening an address on Windows: rundll32 url.dll,FileProtocolHandler.
#ifdef _WIN32

#include "platform/browser.hpp"
#include "platform/process.hpp"
#include "platform/wide.hpp"

namespace nemta::platform {

bool openBrowser(std::string_view url) {
  if (!isWebAddress(url)) return false;
  // isWebAddress refused blanks and double quotes, so the quoted address
  // stays one argument.
  return startInBackground(L"rundll32.exe",
                           L"url.dll,FileProtocolHandler \"" + toWide(url) + L"\"");
}

}  // namespace nemta::platform

#endif
