// Console text outside the full-screen interface: colour pieces, the usage
// text, the version line and the fatal error printer.
#pragma once

#include <string>
#include <string_view>

#include "api/error.hpp"

namespace nemta::console {

// Whether standard output and standard error are terminals: a stream that
// is not gets no colour pieces. Both are taken as terminals until told.
void setTerminals(bool output, bool errors);

// Colour pieces for standard output. Each is looked up when printed and is
// empty whenever NO_COLOR is set to a non-empty value or the stream is not
// a terminal.
std::string_view bold();
std::string_view accent();
std::string_view dim();
std::string_view green();
std::string_view red();
std::string_view reset();

// `text` as a terminal hyperlink to `url` when standard output is a
// terminal that may take one (TERM is not "dumb", NO_COLOR is not set) and
// `url` is a web address; else `text` alone.
std::string hyperlink(std::string_view url, std::string_view text);

std::string usageText();
std::string versionLine();
// What fail() writes to standard error.
std::string failText(const Error& err);

// Writes the usage text to standard output.
void usage();
// Where the console closes with the process (Windows, a double-click),
// says so and waits for a key, so that an error printed before can be read.
void holdWindowAfterError();
// Writes the error to standard error and ends the process with status 1.
[[noreturn]] void fail(const Error& err);

}  // namespace nemta::console
