// The input parser: bytes from the terminal in, key and mouse events out.
// It does no I/O and reads no clock; a sequence split across reads is held
// until the rest arrives or the caller says the wait is over (flush).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/events.hpp"

namespace nemta::term {

class InputParser {
 public:
  // A paste longer than this keeps only its beginning.
  static constexpr std::size_t kMaxPaste = 1 << 20;
  // A control sequence longer than this is not one a terminal sends.
  static constexpr std::size_t kMaxSequence = 512;

  // Parses what it can; complete events are appended to `out`.
  void feed(std::string_view bytes, std::vector<InputEvent>& out);

  // Bytes are held back for the rest of a sequence. A paste in progress
  // does not count: it waits for its end marker however long that takes.
  bool pending() const { return !inPaste_ && pos_ < buf_.size(); }

  // No more bytes came in time: a held ESC is the Esc key, the rest of an
  // unfinished sequence is dropped. A paste in progress keeps waiting.
  void flush(std::vector<InputEvent>& out);

 private:
  // Parses from pos_ until it must wait; `final`: nothing more will come.
  void run(std::vector<InputEvent>& out, bool final);
  bool takePaste(std::vector<InputEvent>& out);

  std::string buf_;
  std::size_t pos_ = 0;  // parsed bytes at the front of buf_
  bool inPaste_ = false;
  std::string paste_;
};

}  // namespace nemta::term
