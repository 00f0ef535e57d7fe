// Background helper processes on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/process.hpp"

// Copies the arguments and environment into writable strings, spawns the program from pointers to
// them, and leaves a detached thread to collect its exit status.
extern char** environ;

namespace nemta::platform {
namespace {

// The pointers lead into the strings' own buffers, so `strings` must outlive the result unchanged;
// two strings give three entries, the last null.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

bool startInBackground(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  if (argv.empty()) return false;
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = env;
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(vars);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  // Failure comes back as the return value, not through errno.
  const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(),
                              env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  // Captures `pid` by value, as the thread outlives this call; only an interrupted wait is
  // repeated.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void loadLibrariesFromSystemOnly() {}

}  // namespace nemta::platform
