// nemta: the entry. Picks the theme, loads the session file and acts on one
// command word.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "api/error.hpp"
#include "app/config.hpp"
#include "app/console.hpp"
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

[[noreturn]] void notYet(std::string_view what) {
  nemta::console::fail(nemta::Error(std::string(what) + " пока не поддерживается в этой сборке"));
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that closes a connection must give an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  nemta::detectTheme();
  const std::string_view word = commandWord(argc, argv);
  // Read for every word, before the dispatch.
  [[maybe_unused]] const nemta::config cfg = nemta::loadConfig();

  if (word == "h" || word == "help") {
    nemta::console::usage();
    return 0;
  }
  if (word == "v" || word == "version") {
    std::string line = nemta::console::versionLine();
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
  }
  if (word == "login") notYet("вход (nemta login)");
  if (word == "logout") notYet("выход (nemta logout)");
  if (word.empty()) notYet("режим чатов");

  nemta::console::usage();
  return 2;
}
