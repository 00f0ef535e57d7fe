// The user's editor from the message field: handing it the text and taking back what it leaves.
#include "tui/editor.hpp"

#include <string_view>

#include "text/plural.hpp"

namespace nemta::tui {

Cmd openEditor(model& self) {
  if (self.conv.chatID().empty()) return {};
  return Cmd::perform(OpenEditor{self.conv.chatID(), std::string(self.conv.field().value())});
}

Cmd takeEdited(model& self, const editedMsg& msg) {
  // Keys wait while the editor runs, so the chat is still open; a chat
  // left some other way keeps its own draft.
  if (msg.cid != self.conv.chatID()) return {};
  if (!msg.text) {
    using Kind = platform::EditorFailure::Kind;
    const platform::EditorFailure& f = msg.text.error();
    switch (f.kind) {
      case Kind::kExitStatus:
        return self.setStatus("Редактор завершился с ошибкой (код " + std::to_string(f.status) +
                              ")");
      case Kind::kNotStarted:
        return self.setStatus("Редактор не запустился: " + f.reason);
      case Kind::kUnreadable:
        return self.setStatus("Текст из редактора не прочитан: " + f.reason);
    }
    return {};
  }
  std::string_view text = *msg.text;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // Notepad's byte order mark
  // Editors end the last line; the message does not.
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n') || text.ends_with('\r')) {
    text.remove_suffix(1);
  }
  self.conv.field().setValue(text);
  self.keepDraft();  // it took a while to write
  return sayLeftOut(self);
}

Cmd sayLeftOut(model& self) {
  const int n = self.conv.field().leftOut();
  if (n <= 0) return {};
  return self.setStatus("Не " + std::string(text::pluralForm(n, "вошёл", "вошло", "вошло")) + " " +
                        std::to_string(n) + " " +
                        std::string(text::pluralForm(n, "знак", "знака", "знаков")) +
                        ": в сообщении не больше " + std::to_string(self.conv.field().charLimit));
}

}  // namespace nemta::tui
