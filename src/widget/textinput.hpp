// A single-line text input: a prompt, a placeholder, a limit in code
// points, a visible width with horizontal scrolling that keeps the caret
// in view, and the usual editing keys. The caret is the terminal's own
// cursor (marked in the rendering), shown only while the field has focus;
// nothing here blinks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "style/style.hpp"
#include "term/events.hpp"

namespace nemta::widget {

class TextInput {
 public:
  std::string prompt;
  std::string placeholder;
  int charLimit = 0;  // code points; 0: no limit
  style::Style promptStyle;
  style::Style textStyle;
  style::Style placeholderStyle;

  // The text, with control characters dropped and line breaks as blanks;
  // cut to the limit. The caret goes to the end.
  void setValue(std::string_view text);
  std::string value() const;
  int length() const { return static_cast<int>(text_.size()); }
  int position() const { return pos_; }
  void setPosition(int pos);

  // Cells for the text; 0: no limit.
  int width() const { return width_; }
  void setWidth(int cells);

  void focus() { focused_ = true; }
  void blur() { focused_ = false; }
  bool focused() const { return focused_; }

  // Edits the text with one key; keys are ignored without focus. True when
  // the key was an editing key or typed text.
  bool update(const term::KeyMsg& key);
  // Code points of the last key's text (typed or pasted) that the limit
  // kept out.
  int leftOut() const { return leftOut_; }

  std::string view() const;

 private:
  void insert(std::string_view text);
  void erase(int from, int to);
  int wordLeft() const;
  int wordRight() const;
  void keepCaretInView();

  std::vector<char32_t> text_;
  int pos_ = 0;
  int offset_ = 0;  // first code point shown
  bool focused_ = false;
  int width_ = 0;
  int leftOut_ = 0;
};

}  // namespace nemta::widget
