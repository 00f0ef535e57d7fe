#include "app/drafts.hpp"

#include <filesystem>

#include "app/config.hpp"
#include "platform/files.hpp"

namespace nemta {
namespace {

// A few drafts are kilobytes; a file far larger is not ours to read whole.
constexpr std::size_t kMaxFileSize = 4 << 20;

std::filesystem::path folder() {
  return std::filesystem::path(configPath()).parent_path();
}

std::string lockPath() {
  return (folder() / "drafts.lock").string();
}

}  // namespace

std::string draftsPath() {
  return (folder() / "drafts.json").string();
}

Drafts loadDrafts(std::string_view user) {
  const auto bytes = platform::readFile(draftsPath(), kMaxFileSize);
  return bytes ? decodeDrafts(*bytes, user) : Drafts();
}

void saveDrafts(std::string_view user, const Drafts& drafts) {
  if (drafts.empty()) {
    platform::removeFile(draftsPath());  // under the caller's lock, if any
    return;
  }
  const std::string path = draftsPath();
  platform::makeDirs(std::filesystem::path(path).parent_path().string());
  platform::replaceFile(path, path + ".tmp", encodeDrafts(user, drafts));
}

void removeDrafts() {
  {
    const auto lock = platform::FileLock::take(lockPath());
    platform::removeFile(draftsPath());
  }
  platform::removeFile(lockPath());
}

Drafts DraftsStore::load() {
  base_ = loadDrafts(user_);
  return base_;
}

void DraftsStore::save(const Drafts& drafts) {
  platform::makeDirs(folder().string());
  // Without the lock (a read-only folder) the save goes on alone: losing
  // another process's change is better than losing this one.
  const auto lock = platform::FileLock::take(lockPath());
  // A missing file is another process's clearing of every draft; a damaged
  // or foreign one tells nothing, so all of this process's drafts go in.
  const auto bytes = platform::readFile(draftsPath(), kMaxFileSize);
  const auto onDisk = bytes ? readDrafts(*bytes, user_) : Drafts();
  saveDrafts(user_, onDisk ? mergeDrafts(*onDisk, base_, drafts) : drafts);
  base_ = drafts;
}

}  // namespace nemta
