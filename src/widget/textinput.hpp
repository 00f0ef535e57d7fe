// A text input: a prompt, a placeholder, a limit in code points and the
// usual editing keys. One line scrolls sideways to keep the caret in view;
// a field of several lines (`multiLine`) keeps line breaks, wraps long
// lines at its width and shows up to `maxRows` rows, scrolling down and up
// to keep the caret's row in view. The caret is the terminal's own cursor
// (marked in the rendering), shown only while the field has focus; nothing
// here blinks.
#pragma once

#include <span>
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
  int charLimit = 0;  // code points, line breaks included; 0: no limit
  // Line breaks are kept (CR LF and CR become LF) and Ctrl+J and Alt+Enter
  // put one at the caret; else they become blanks.
  bool multiLine = false;
  int maxRows = 5;
  // False: typed and pasted text and line breaks are dropped; the caret's
  // moves and deletions still work on what the field holds.
  bool takesText = true;
  style::Style promptStyle;
  style::Style textStyle;
  style::Style placeholderStyle;

  // The text, with control characters dropped and line breaks kept or
  // made blanks; cut to the limit. The caret goes to the end.
  void setValue(std::string_view text);
  // The same past the limit: a text of the user's that must not be cut
  // (a draft, a message given back). Typing and pasting into it keep to
  // the limit.
  void setValueWhole(std::string_view text);
  std::string value() const;
  int length() const { return static_cast<int>(text_.size()); }
  // The whole text selected, drawn reversed: typing or pasting replaces
  // it, Backspace or Delete removes it, a move keeps it and ends the
  // selection. Any change of the text ends it.
  void selectAll() { selected_ = !text_.empty(); }
  bool allSelected() const { return selected_; }
  int position() const { return pos_; }
  void setPosition(int pos);

  // Cells for the text; 0: no limit.
  int width() const { return width_; }
  void setWidth(int cells);

  void focus() { focused_ = true; }
  void blur() { focused_ = false; }
  bool focused() const { return focused_; }

  // A key the field edits with: its names between spaces, what it does
  // (for the key help), and the edit, false where the key is not the
  // field's now (the arrows up and down with one row).
  struct EditingKey {
    term::KeySet keys;
    std::string_view help;
    bool (*edit)(TextInput&);
  };
  // Every key update() edits with, besides typed and pasted text.
  static std::span<const EditingKey> editingKeys();

  // Edits the text with one key; keys are ignored without focus. True when
  // the key was an editing key or typed text.
  bool update(const term::KeyMsg& key);
  // A line break at the caret, as the field's new-line key makes it.
  bool breakLine();
  // Code points of the last key's text (typed or pasted) that the limit
  // kept out.
  int leftOut() const { return leftOut_; }

  // The rows the field takes on screen: 1, or for several lines as many as
  // it has, up to maxRows.
  int rowsShown() const;

  // The shown rows, joined by "\n"; the prompt starts the first, and the
  // rows after it are indented as far.
  std::string view() const;

 private:
  static const EditingKey kEditingKeys[];

  // One shown row of a field of several lines: code points [start, end);
  // a line break after it is not part of it.
  struct Row {
    int start = 0;
    int end = 0;
  };
  std::vector<Row> rows() const;
  // The row the caret is on: the last one starting at or before it.
  static int rowOf(const std::vector<Row>& rows, int pos);
  int lineStart() const;
  int lineEnd() const;
  // Grapheme clusters: the caret stands only between them, and moves and
  // deletes by whole clusters. A line break is a cluster of its own, so a
  // search for a boundary starts at the line's start.
  std::u32string_view chars() const { return {text_.data(), text_.size()}; }
  int lineStartOf(int i) const;
  int clusterEnd(int i) const;
  // The boundary at or before `i`, and at or after it.
  int snapBack(int i) const;
  int snapAhead(int i) const;
  // The caret a row up (-1) or down (1), keeping its column where it can;
  // false at the first or last row.
  bool moveRow(int by);
  std::string rowsView() const;
  void insert(std::string_view text);
  void erase(int from, int to);
  int wordLeft() const;
  int wordRight() const;
  void keepCaretInView();

  std::vector<char32_t> text_;
  int pos_ = 0;
  int offset_ = 0;  // first code point shown (one line), first row shown (several)
  bool focused_ = false;
  int width_ = 0;
  int leftOut_ = 0;
  bool selected_ = false;
};

}  // namespace nemta::widget
