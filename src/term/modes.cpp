#include "term/console.hpp"

namespace nemta::term {

ModeSequences modeSequences(const TerminalOptions& options) {
  ModeSequences m;
  m.leave = "\x1b[0m";
  if (options.altScreen) m.enter += "\x1b[?1049h";
  m.enter += "\x1b[?25l\x1b[2 q";  // hidden; a steady caret when shown
  if (options.mouseCellMotion) {
    m.enter += "\x1b[?1002h\x1b[?1006h";
    m.leave += "\x1b[?1006l\x1b[?1002l";
  }
  // Focus reports (CSI I, CSI O) where the terminal sends them.
  m.enter += "\x1b[?1004h\x1b[?2004h";
  m.leave += "\x1b[?2004l\x1b[?1004l\x1b[0 q\x1b[?25h";
  if (options.altScreen) m.leave += "\x1b[?1049l";
  return m;
}

}  // namespace nemta::term
