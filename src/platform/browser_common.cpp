// Which addresses may reach the system's opener.
#include "platform/browser.hpp"
#include "text/links.hpp"

namespace nemta::platform {

bool isWebAddress(std::string_view url) {
  return text::isWebAddress(url);
}

}  // namespace nemta::platform
