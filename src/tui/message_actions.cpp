#include "tui/message_actions.hpp"

#include <optional>

#include "text/sanitize.hpp"
#include "text/utf8.hpp"
#include "tui/message_text.hpp"

namespace nemta::tui {
namespace {

// Longer texts are not copied: terminals cap what OSC 52 may carry.
constexpr std::size_t kMaxCopy = 64 * 1024;

}  // namespace

Cmd copySelected(model& self) {
  const Message* m = self.conv.selected();
  if (m == nullptr) return {};
  Cmd shown = self.setStatus("Текст: " + text::clip(m->Text, 60));
  // And onto the clipboards; controls never go along.
  std::string copy = text::sanitize(m->Text, text::Lines::kKeep);
  if (copy.empty() || copy.size() > kMaxCopy) return shown;
  return Cmd::batch({std::move(shown), Cmd::perform(CopyText{std::move(copy)})});
}

Cmd openLinkOfSelected(model& self) {
  const Message* m = self.conv.selected();
  const std::string url = m != nullptr ? firstWebAddress(m->Text) : std::string();
  if (url.empty()) return self.setStatus("В сообщении нет ссылки");
  return Cmd::batch({Cmd::perform(OpenLink{url}), self.setStatus("Открываю ссылку")});
}

}  // namespace nemta::tui
