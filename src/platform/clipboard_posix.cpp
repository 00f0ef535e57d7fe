/*
 * Reports that there is no clipboard and refuses each copy with a reason.
 */
#include "platform/clipboard.hpp"

namespace nemta::platform {

bool hasClipboard() {
  return false;
}

std::expected<void, std::string> copyToClipboard(std::string_view) {
  return std::unexpected("буфер обмена доступен только через терминал");
}

}  // namespace nemta::platform
