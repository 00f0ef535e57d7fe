// Loading and saving the session file.
#include "app/config.hpp"

#include <cstdlib>
#include <filesystem>

#include "platform/config_dir.hpp"
#include "platform/files.hpp"

namespace nemta {
namespace {

// A real session file is a few kilobytes; anything this large is not one,
// and reading it whole would only cost memory.
constexpr std::size_t kMaxFileSize = 1 << 20;

bool saveText(const std::string& text) {
  const std::string path = configPath();
  platform::makeDirs(std::filesystem::path(path).parent_path().string());
  return platform::replaceFile(path, path + ".tmp", text);
}

}  // namespace

std::string_view defaultHost() {
  return NEMTA_DEFAULT_HOST;
}

std::string configPath() {
  std::filesystem::path dir = platform::userConfigDir();
  if (dir.empty()) dir = std::filesystem::path(platform::homeDir()) / ".config";
  return (dir / "nemta" / "session.json").lexically_normal().string();
}

config loadConfig() {
  config cfg;
  if (auto bytes = platform::readFile(configPath(), kMaxFileSize)) {
    // Decoding errors are ignored: a malformed file fills nothing, and a
    // wrong-typed member leaves only its own field empty.
    (void)json::decode(*bytes, cfg);
  }
  if (const char* env = std::getenv("NEMTA_HOST"); env != nullptr && *env != '\0') {
    // Cookies belong to the server that set them.
    if (cfg.Host != env) cfg.Cookies.clear();
    cfg.Host = env;
  }
  if (cfg.Host.empty()) cfg.Host = defaultHost();
  return cfg;
}

void save(const config& cfg) {
  (void)saveText(json::encode(cfg, 2));
}

void SessionFile::write() {
  std::string text = json::encode(cfg_, 2);
  if (text == written_) return;
  if (saveText(text)) written_ = std::move(text);
}

void SessionFile::remove() {
  std::lock_guard lock(mu_);
  platform::removeFile(configPath());
  closed_ = true;
}

}  // namespace nemta
