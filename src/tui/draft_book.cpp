// Our drafts over the service's.
#include "tui/draft_book.hpp"

namespace nemta::tui {

void DraftBook::take(Drafts drafts) {
  own_ = std::move(drafts);
  ++version_;
}

// The pointer is into own_, so it must not be kept across take() or set().
const Draft* DraftBook::ownOf(std::string_view cid) const {
  const auto at = own_.find(std::string(cid));
  return at != own_.end() ? &at->second : nullptr;
}

std::string_view DraftBook::shown(std::string_view cid, std::string_view service) const {
  const Draft* own = ownOf(cid);
  // The view borrows from our draft or from the caller's `service`, and lasts no longer than that
  // text.
  return own != nullptr ? std::string_view(own->Text) : service;
}

Draft DraftBook::forField(std::string_view cid, std::string_view service) const {
  if (const Draft* own = ownOf(cid)) return *own;
  return {std::string(service), std::nullopt};
}

bool DraftBook::set(const std::string& cid, Draft draft, std::string_view service) {
  const auto at = own_.find(cid);
  // Clearing "hi" erases the entry if the service has no draft; if it has one, an empty entry is
  // stored to hide it.
  if (draft.empty() && service.empty()) {
    if (at == own_.end()) return false;
    own_.erase(at);
  } else {
    if (at != own_.end() && at->second == draft) return false;
    own_.insert_or_assign(cid, std::move(draft));
  }
  ++version_;
  return true;
}

}  // namespace nemta::tui
