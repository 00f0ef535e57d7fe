// The process's standard streams and console, outside the full-screen
// interface.
#pragma once

#include <string_view>

namespace nemta::platform {

// Prepares the process at start, before the first print: on POSIX a peer
// that closes a connection must give an error, not end the process
// (SIGPIPE ignored); on Windows the standard streams pass bytes unchanged
// and each console stream is asked to read escape sequences, then tried.
void setUpConsole();

// Puts back what setUpConsole changed in the console; for ways out that
// skip the handlers of std::exit.
void restoreConsole();

// True when the C runtime descriptor is a terminal (a console on Windows).
bool isTerminal(int fd);

// True when the terminal on `fd` acts on escape sequences rather than
// showing them: every POSIX terminal; on Windows, a console that was seen
// to move its cursor for one (NEMTA_CONSOLE=vt or =cells decides instead).
bool terminalReadsSequences(int fd);

// Console text for standard output (1) or error (2), written at once: to a
// Windows console as UTF-16, its escape sequences left out where the
// console would show them; anywhere else the bytes as they are.
void writeText(int fd, std::string_view utf8);

// While it lives, an interrupt from the keyboard (Ctrl+C, and Ctrl+Break on
// Windows) first writes `text` to standard output, then ends the process as
// it would have. `text` must outlive it; one lives at a time.
class InterruptText {
 public:
  explicit InterruptText(std::string_view text);
  ~InterruptText();
  InterruptText(const InterruptText&) = delete;
  InterruptText& operator=(const InterruptText&) = delete;
};

// True when the console goes away with the process: on Windows, one made
// for it alone (a double-click in Explorer), whose window would close
// before an error could be read. Never elsewhere.
bool consoleClosesAtExit();
// Waits for a key on that console.
void waitForKey();

// What the system lets the screen's keys do: Ctrl+Z stops the program
// (job control, POSIX); Alt+Enter is the console's own (Windows: full
// screen), so it never reaches the program.
bool hasJobControl();
bool consoleKeepsAltEnter();

// The argument that asks any program for its help by the system's habit:
// "/?" on Windows; empty elsewhere, where the program's own words serve.
std::string_view helpSwitch();

}  // namespace nemta::platform
