// Finding a text in the open conversation: the find line's field and the
// query it last looked for, and the matching of a message against it. The
// service has no search, so finding runs over the loaded history and the
// older pages asked for behind it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/records.hpp"
#include "widget/textinput.hpp"

namespace nemta::tui {

class Finder {
 public:
  Finder();

  widget::TextInput& field() { return field_; }
  const widget::TextInput& field() const { return field_; }

  // The find line is drawn in place of the message field while shown.
  bool shown() const { return shown_; }
  void show();
  // Hides the line and stops a search that is loading (the page on its
  // way is still known as the search's).
  void hide();

  // The query as typed; its lower case is what messages are held against.
  const std::string& query() const { return query_; }
  void setQuery(std::string_view query);

  // Older pages are being loaded for the query.
  bool loading() const { return loading_; }
  void setLoading(bool on) { loading_ = on; }
  // The page on its way was asked for by a search (which may have been
  // stopped since); once taken, it is no longer.
  void asked() { asked_ = true; }
  bool takeAsked() { return std::exchange(asked_, false); }

  // Whether the text holds the query, without regard to case.
  bool holds(std::string_view text) const;
  // Whether the message's text, the text it quotes or a media file's name
  // holds the query, or its sender is one of `senders` (those whose names
  // do, found once for a whole search).
  bool matches(const Message& m, const std::vector<std::string>& senders) const;
  // Where a shown text holds the query, without regard to case: byte
  // ranges, left to right, apart.
  std::vector<std::pair<std::size_t, std::size_t>> occurrences(std::string_view text) const;

 private:
  widget::TextInput field_;
  bool shown_ = false;
  bool loading_ = false;
  bool asked_ = false;
  std::string query_;
  std::string folded_;
  std::u32string foldedRunes_;
  // The two ways the query's first letter may be written (lower and upper
  // case), where no other character folds to it: a text with neither is
  // passed over without being lowered. Empty: every text is lowered.
  std::string first_, firstUpper_;
  mutable std::string buffer_;  // one lowered text, reused
  // Lowered texts are searched with a skip table made once a query: a
  // Cyrillic query's lead byte is every other byte of the text.
  std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator>> searcher_;
};

}  // namespace nemta::tui
