#include "app/levels.hpp"

#include <filesystem>

#include "app/config.hpp"
#include "platform/files.hpp"

namespace nemta {
namespace {

// A level is a few bytes a chat; a file far larger is not ours to read.
constexpr std::size_t kMaxFileSize = 4 << 20;

}  // namespace

std::string levelsPath() {
  return (std::filesystem::path(configPath()).parent_path() / "levels.json").string();
}

Levels loadLevels(std::string_view user) {
  const auto bytes = platform::readFile(levelsPath(), kMaxFileSize);
  return bytes ? decodeLevels(*bytes, user) : Levels();
}

void saveLevels(std::string_view user, const Levels& levels) {
  const std::string path = levelsPath();
  if (levels.empty()) {
    platform::removeFile(path);
    return;
  }
  platform::makeDirs(std::filesystem::path(path).parent_path().string());
  platform::replaceFile(path, path + ".tmp", encodeLevels(user, levels));
}

void removeLevels() {
  platform::removeFile(levelsPath());
}

}  // namespace nemta
