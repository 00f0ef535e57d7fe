#include "tui/message_actions.hpp"

#include <optional>

#include "text/base64.hpp"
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
  // And onto the clipboard: the system's where there is one, and the
  // terminal's (OSC 52), which reaches the local one over SSH; controls
  // never go along.
  const std::string copy = text::sanitize(m->Text, text::Lines::kKeep);
  if (copy.empty() || copy.size() > kMaxCopy) return shown;
  Cmd system;
  if (self.hooks.desktop.copyText) {
    system = Cmd::work(
        [put = self.hooks.desktop.copyText, copy]() -> std::optional<Msg> {
          auto done = put(copy);
          if (done) return std::nullopt;
          return Msg(copyFailedMsg{done.error()});
        },
        "clipboard");
  }
  return Cmd::batch({std::move(shown), std::move(system),
                     Cmd::emit("\x1b]52;c;" + text::base64(copy) + "\x07", "copy")});
}

Cmd openLinkOfSelected(model& self) {
  const Message* m = self.conv.selected();
  const std::string url = m != nullptr ? firstWebAddress(m->Text) : std::string();
  if (url.empty()) return self.setStatus("В сообщении нет ссылки");
  return Cmd::batch({Cmd::work(
                         [open = self.hooks.desktop.openLink, url]() -> std::optional<Msg> {
                           if (open && open(url)) return std::nullopt;
                           return Msg(linkFailedMsg{url});
                         },
                         "open:" + url),
                     self.setStatus("Открываю ссылку")});
}

}  // namespace nemta::tui
