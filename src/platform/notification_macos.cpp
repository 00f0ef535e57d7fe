// Notifications on macOS: osascript with a constant script that reads the
// texts from its environment.
#ifdef __APPLE__

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/notification.hpp"

extern char** environ;

namespace nemta::platform {

void showNotification(const std::string& title, const std::string& body) {
  std::vector<std::string> env;
  for (char** p = environ; *p; ++p) {
    if (std::strncmp(*p, "XT=", 3) != 0 && std::strncmp(*p, "XB=", 3) != 0) env.emplace_back(*p);
  }
  env.push_back("XT=" + title);
  env.push_back("XB=" + body);
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string prog = "osascript", flag = "-e",
              script =
                  "display notification (system attribute \"XB\") with title (system "
                  "attribute \"XT\")";
  char* argv[] = {prog.data(), flag.data(), script.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return;
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace nemta::platform

#endif
