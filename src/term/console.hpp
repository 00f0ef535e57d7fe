// The system's side of the loop: the console it draws on and reads from,
// and the wake-up other threads use to reach it. One implementation per
// system: console_posix.cpp (a terminal through termios and one poll) and
// console_windows.cpp (console input records and one
// WaitForMultipleObjects). Everything above this sees bytes for the input
// parser, a size, and one blocking wait.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "term/cells.hpp"
#include "term/events.hpp"

namespace nemta::term {

struct TerminalOptions {
  bool altScreen = true;
  bool mouseCellMotion = true;
};

struct LoopOptions {
  // Where the loop reads and writes: descriptors of the C runtime.
  int inFd = 0;
  int outFd = 1;
  // Take over the terminal (raw mode, alternate screen, …). Off for tests
  // on pipes, which then give the size below.
  bool terminal = true;
  TerminalOptions modes;
  WindowSizeMsg fixedSize{80, 24};
  // How long an ESC may wait for the rest of a sequence.
  std::chrono::milliseconds escapeWait{50};
};

// Set from any thread, seen by the console's wait until cleared.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  void wake();
  // On the loop thread, before it takes what it was woken for.
  void clear();

  struct Native;
  Native& native() { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

// What puts a VT terminal into the loop's modes (alternate screen, hidden
// steady caret, mouse and focus reports, bracketed paste), and what takes
// them back; the same on every system that speaks VT.
struct ModeSequences {
  std::string enter;
  std::string leave;
};
ModeSequences modeSequences(const TerminalOptions& options);

// For the end of the program, once what the run leaves behind is saved:
// when a signal from outside (SIGTERM, SIGHUP, SIGINT) ended the last run of
// the loop, it now ends the process with its default action, so whoever
// sent it sees it did. Otherwise nothing. (Windows' close events end the
// loop too, but there the system ends the process itself.)
void endAsSignalled();

class Console {
 public:
  // Takes over the terminal when options.terminal is set: raw input, the
  // modes, UTF-8, and everything restored on every way out. Otherwise it
  // reads and writes the two descriptors as they are.
  static std::expected<std::unique_ptr<Console>, std::string> open(const LoopOptions& options,
                                                                   std::shared_ptr<Waker> waker);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The window's size; the fixed size without a terminal.
  WindowSizeMsg size() const;

  struct Ready {
    bool input = false;    // read() has something
    bool woken = false;    // the waker was set
    bool resized = false;  // the window changed size
    bool closed = false;   // the console is going away: end as if quitting
    bool suspend = false;  // asked from outside to stop for a while (SIGTSTP)
  };
  // Sleeps until one of Ready's reasons or `timeout` (negative: none).
  std::expected<Ready, std::string> wait(std::chrono::milliseconds timeout);

  struct Read {
    bool open = true;      // false once input has ended
    bool resized = false;  // a size change arrived with the input
  };
  // Appends what input there is now to `bytes`, as the input parser takes it.
  Read read(std::string& bytes);

  void write(std::string_view bytes);

  // Whether suspend() stops the process (a POSIX terminal; not Windows).
  bool canSuspend() const;
  // Puts the terminal back as at the end, stops the process until it is
  // continued (SIGCONT: the shell's fg), then takes the terminal again.
  // Whatever was on the screen is to be drawn afresh.
  void suspend();

  // Gives the terminal to a program the loop waits for (the user's editor):
  // put back as at the end, with the system's own input settings, until
  // retake(). Meanwhile wait() watches no input, Ctrl+C and Ctrl+\ from
  // the keyboard are the other program's, and a stop (Ctrl+Z) stops this
  // process with it, as the shell's job. Nothing to do without a terminal
  // but stop watching input.
  void release();
  // Takes the terminal again; whatever was on the screen is to be drawn
  // afresh.
  void retake();

  // Where frames go on a console that draws cells instead of reading
  // escape sequences (a Windows console shown so at start, or
  // NEMTA_CONSOLE=cells); null where frames are bytes for write().
  CellScreen* cells();

  struct Impl;

 private:
  explicit Console(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nemta::term
