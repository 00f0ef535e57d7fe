// The process's standard streams and console, outside the full-screen
// interface.
#pragma once

namespace nemta::platform {

// Prepares the process at start: on POSIX a peer that closes a connection
// must give an error, not end the process (SIGPIPE ignored); on Windows the
// console shows UTF-8 and the standard streams pass bytes unchanged.
void setUpConsole();

// Puts back what setUpConsole changed in the console; for ways out that
// skip the handlers of std::exit.
void restoreConsole();

// True when the C runtime descriptor is a terminal (a console on Windows).
bool isTerminal(int fd);

}  // namespace nemta::platform
