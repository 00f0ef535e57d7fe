#include "tui/finder.hpp"

#include "text/case.hpp"
#include "tui/styles.hpp"

namespace nemta::tui {

Finder::Finder() {
  field_.prompt = "Найти: ";
  field_.promptStyle = dimStyle();
  field_.charLimit = 200;
}

void Finder::show() {
  shown_ = true;
  field_.setValue(query_);
  field_.focus();
}

void Finder::hide() {
  shown_ = false;
  loading_ = false;
  field_.blur();
}

void Finder::setQuery(std::string_view query) {
  query_ = std::string(query);
  folded_ = text::toLower(query);
}

bool Finder::holds(std::string_view text) const {
  text::toLowerInto(text, buffer_);
  return buffer_.find(folded_) != std::string::npos;
}

bool Finder::matches(const Message& m, const std::map<std::string, User>& users) const {
  if (folded_.empty()) return false;
  if (holds(m.Text)) return true;
  if (const auto u = users.find(m.SenderID); u != users.end() && holds(u->second.Name)) {
    return true;
  }
  if (m.Reply && holds(m.Reply->Text)) return true;
  for (const Media& media : m.Media) {
    if (holds(media.Name)) return true;
  }
  return false;
}

}  // namespace nemta::tui
