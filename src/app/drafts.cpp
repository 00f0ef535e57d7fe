#include "app/drafts.hpp"

#include <filesystem>

#include "app/config.hpp"
#include "platform/files.hpp"

namespace nemta {
namespace {

// A few drafts are kilobytes; a file far larger is not ours to read whole.
constexpr std::size_t kMaxFileSize = 4 << 20;

}  // namespace

std::string draftsPath() {
  return (std::filesystem::path(configPath()).parent_path() / "drafts.json").string();
}

Drafts loadDrafts(std::string_view user) {
  const auto bytes = platform::readFile(draftsPath(), kMaxFileSize);
  return bytes ? decodeDrafts(*bytes, user) : Drafts();
}

void saveDrafts(std::string_view user, const Drafts& drafts) {
  if (drafts.empty()) return removeDrafts();
  const std::string path = draftsPath();
  platform::makeDirs(std::filesystem::path(path).parent_path().string());
  platform::replaceFile(path, path + ".tmp", encodeDrafts(user, drafts));
}

void removeDrafts() {
  platform::removeFile(draftsPath());
}

}  // namespace nemta
