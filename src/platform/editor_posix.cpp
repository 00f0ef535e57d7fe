// The user's editor on POSIX systems: through /bin/sh as git runs it, so a
// value such as "emacsclient -t" works and the file's name is only ever an
// argument.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/editor.hpp"
#include "platform/editor_system.hpp"

extern char** environ;

namespace nemta::platform {
namespace {

// A program of that name on the PATH, as the shell would find it.
bool onPath(std::string_view name) {
  const char* path = ::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  for (;;) {
    const std::size_t end = std::min(rest.find(':'), rest.size());
    std::string full(rest.empty() || end == 0 ? std::string_view(".") : rest.substr(0, end));
    full += '/';
    full += name;
    struct stat st {};
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(full.c_str(), X_OK) == 0) {
      return true;
    }
    if (end == rest.size()) return false;
    rest.remove_prefix(end + 1);
  }
}

std::string systemError(std::string_view what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

}  // namespace

std::string editorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    if (const char* value = ::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return onPath("editor") ? "editor" : "vi";
}

namespace editor {

std::string_view lineEnd() {
  return "\n";
}

std::expected<std::string, std::string> makePrivateFolder() {
  // The runtime folder is the user's alone and lives in memory.
  std::string base = "/tmp";
  if (const char* run = ::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/') {
    base = run;
  } else if (const char* tmp = ::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
    base = tmp;
  }
  std::string path = base + "/nemta-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {  // 0700
    return std::unexpected(systemError("не удалось создать папку в " + base, errno));
  }
  return path + '/';
}

bool writeNewFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::close(fd) == 0 && ok;
}

std::expected<int, std::string> run(const std::string& command, const std::string& file) {
  std::vector<std::string> args = {"sh", "-c", command + " \"$@\"", command, file};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  // The editor starts as from the shell: the signals a program ignores at
  // their defaults (a handler of ours is reset anyway, an ignored signal
  // would stay ignored) and none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGCHLD})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(systemError("не запускается /bin/sh", rc));

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(systemError("потерян процесс редактора", errno));
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as the shell tells it
  const int code = WEXITSTATUS(status);
  // The shell's own codes for a command it could not run.
  if (code == 127) return std::unexpected("не найдена команда " + command);
  if (code == 126) return std::unexpected("нет права запустить " + command);
  return code;
}

void removeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);  // links inside are removed, not followed
}

}  // namespace editor
}  // namespace nemta::platform
