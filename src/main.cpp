// nemta: the entry. Picks the theme, loads the session file and acts on one
// command word.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "api/error.hpp"
#include "app/config.hpp"
#include "app/console.hpp"
#include "app/signin.hpp"
#include "app/theme.hpp"

namespace {

// The first argument with its leading '-' removed, so --help is help; later
// arguments are ignored.
std::string_view commandWord(int argc, char** argv) {
  if (argc < 2) return {};
  std::string_view word(argv[1]);
  word.remove_prefix(std::min(word.find_first_not_of('-'), word.size()));
  return word;
}

// Resumes or signs in, then runs the chat screen.
int chatRun(nemta::SessionFile& file, const nemta::SignInIO& io) {
  auto signedIn = nemta::session(file, io);
  if (!signedIn) nemta::console::fail(signedIn.error());
  nemta::console::fail(nemta::Error("экран чатов пока не поддерживается в этой сборке"));
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that closes a connection must give an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  nemta::detectTheme();
  const std::string_view word = commandWord(argc, argv);
  nemta::SessionFile file(nemta::loadConfig());
  const nemta::SignInIO io = nemta::SignInIO::system();

  if (word == "h" || word == "help") {
    nemta::console::usage();
    return 0;
  }
  if (word == "v" || word == "version") {
    std::string line = nemta::console::versionLine();
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
  }
  if (word == "logout") {
    nemta::logoutWord(file, io);
    return 0;
  }
  if (word == "login") {
    if (auto r = nemta::loginWord(file, io); !r) nemta::console::fail(r.error());
    return chatRun(file, io);
  }
  if (word.empty()) return chatRun(file, io);

  nemta::console::usage();
  return 2;
}
