// Console texts and colours.
#include "app/console.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "api/version.hpp"
#include "app/config.hpp"
#include "platform/console_io.hpp"
#include "style/color.hpp"
#include "style/text.hpp"
#include "text/links.hpp"
#include "text/sanitize.hpp"

namespace nemta::console {
namespace {

constexpr std::string_view kRed = "\x1b[38;5;203m";
constexpr std::string_view kReset = "\x1b[0m";

// Set once at start, before any thread prints.
bool outputIsTerminal = true;
bool errorsIsTerminal = true;

// NO_COLOR is read as the styling kit reads it; a file or a pipe gets the
// bare text, so a log holds no escape sequences.
std::string_view piece(std::string_view sequence, int fd = 1) {
  const bool terminal = fd == 2 ? errorsIsTerminal : outputIsTerminal;
  return !terminal || style::noColorAsked() ? std::string_view() : sequence;
}

}  // namespace

void setTerminals(bool output, bool errors) {
  outputIsTerminal = output;
  errorsIsTerminal = errors;
}

std::string_view bold() {
  return piece("\x1b[1m");
}
std::string_view accent() {
  return piece("\x1b[38;5;135m");
}
std::string_view dim() {
  return piece("\x1b[2m");
}
std::string_view green() {
  return piece("\x1b[38;5;78m");
}
std::string_view red() {
  return piece(kRed);
}
std::string_view reset() {
  return piece(kReset);
}

std::string hyperlink(std::string_view url, std::string_view text) {
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::string_view(term) == "dumb";
  if (piece("x").empty() || dumb || !platform::isTerminal(1) || !text::isWebAddress(url)) {
    return std::string(text);
  }
  return style::link(url, "signin", text);
}

std::string usageText() {
  return fmt::format(
      "Nemta для терминала {}\n\n"
      "  nemta            открыть чаты (при первом запуске — вход через сайт)\n"
      "  nemta login      войти заново\n"
      "  nemta logout     выйти на этом компьютере\n"
      "  nemta version    версия\n\n"
      "Переменные: NEMTA_HOST — другой сервер (по умолчанию {}), NO_COLOR — без цвета.\n",
      kVersion, defaultHost());
}

std::string versionLine() {
  return fmt::format("nemta {}\n", kVersion);
}

std::string failText(const Error& err) {
  // The text may carry a message from the service: it must not drive the terminal.
  return fmt::format("\n  {}✗{} {}\n\n", piece(kRed, 2), piece(kReset, 2),
                     text::sanitize(err.text()));
}

void usage() {
  platform::writeText(1, usageText());
}

void holdWindowAfterError() {
  if (!platform::consoleClosesAtExit()) return;
  platform::writeText(2, "  Нажми любую клавишу, чтобы закрыть окно.\n");
  platform::waitForKey();
}

void fail(const Error& err) {
  platform::writeText(2, failText(err));
  holdWindowAfterError();
  std::exit(1);
}

}  // namespace nemta::console
