// The conversation's keys: where they go, and what each act of its tables
// does to the pane.
#include <string_view>

#include "text/case.hpp"
#include "text/plural.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"
#include "tui/conversation.hpp"

namespace nemta::tui {
namespace {

// Longer texts are not copied: terminals cap what OSC 52 may carry.
constexpr std::size_t kMaxCopy = 64 * 1024;

}  // namespace

void ConversationPane::takeKeys(Keys at) {
  hasKeys_ = true;
  keys_ = at;
  showKeys();
}

void ConversationPane::giveKeysAway() {
  hasKeys_ = false;
  keys_ = Keys::kField;
  showKeys();
}

void ConversationPane::showKeys() {
  const bool finding = hasKeys_ && keys_ == Keys::kFinding;
  if (hasKeys_ && (keys_ == Keys::kField || keys_ == Keys::kAfterCtrlX)) {
    input_.focus();
  } else {
    input_.blur();
  }
  finding ? finder_.field().focus() : finder_.field().blur();
  // The find line stays while the messages have the keys, to go on with
  // n and N; anywhere else the message field comes back.
  if (finder_.shown() && !finding && !selecting()) finder_.hide();
  showSelection(selecting());
}

namespace {

std::span<const Binding> tableOf(ConversationPane::Keys keys) {
  using K = ConversationPane::Keys;
  switch (keys) {
    case K::kAfterCtrlX:
      return ConversationPane::kAfterCtrlXKeys;
    case K::kMessages:
      return ConversationPane::kSelectionKeys;
    case K::kFinding:
      return ConversationPane::kFindKeys;
    case K::kField:
      break;
  }
  return ConversationPane::kFieldKeys;
}

}  // namespace

const Binding* ConversationPane::binding(const term::Key& k, const KeyFacts& facts) const {
  return tui::find(tableOf(keys_), k, facts, keys_ == Keys::kMessages);
}

std::string ConversationPane::hints(int width) const {
  if (keys_ == Keys::kMessages && finder_.shown()) return hintLine(kFoundHints, width);
  return hintLine(tableOf(keys_), width);
}

Outcomes ConversationPane::sayLeftOut() const {
  // Where the last text put into the field did not all fit, the bottom
  // line says how much was left out, so nothing is sent shortened unseen.
  const int n = input_.leftOut();
  if (n <= 0) return {};
  return {Say{"Не " + std::string(text::pluralForm(n, "вошёл", "вошло", "вошло")) + " " +
              std::to_string(n) + " " +
              std::string(text::pluralForm(n, "знак", "знака", "знаков")) +
              ": в сообщении не больше " + std::to_string(input_.charLimit)}};
}

Outcomes ConversationPane::type(const term::KeyMsg& key) {
  if (keys_ == Keys::kFinding) return typeInFind(key);
  if (keys_ != Keys::kField) return {};
  // The field grows and shrinks with its lines; the history gives up or
  // takes back the rows once the key is done.
  input_.update(key);
  return sayLeftOut();
}

Outcomes ConversationPane::loadOlder(int up) {
  if (!canLoadOlder()) return {};
  pendingUp_ = up;
  std::string before = startLoadingOlder();
  return {Ask{LoadOlder{chatID_, visit_, std::move(before)}}};
}

Outcomes ConversationPane::scrollOrLoad(int by) {
  if (by < 0 && viewport().yOffset() == 0) return loadOlder(by);
  scrollBy(by);
  return {};
}

Draft ConversationPane::draft() const {
  return {std::string(input_.value()), replyTo_};
}

void ConversationPane::putDraft(const Draft& draft) {
  input_.setValueWhole(draft.Text);
  if (draft.Reply) replyTo_ = *draft.Reply;
}

Outcomes ConversationPane::act(Act a) {
  // A key after Ctrl+X ends the pair, whatever it does.
  if (keys_ == Keys::kAfterCtrlX) keys_ = Keys::kField;
  switch (a) {
    case Act::kSend: {
      const std::string text(text::trimSpace(input_.value()));
      if (text.empty() || chatID_.empty()) return {};
      if (refusesWriting()) return {Say{"В этот чат писать нельзя"}};
      if (offline_) return {Say{"Нет связи — сообщение не отправлено, текст остался в поле"}};
      Draft sent{text, replyTo_};
      input_.setValue("");
      replyTo_.reset();
      // On its way, it is no longer a draft; a failure brings it back.
      return {Sent{std::move(sent)}};
    }
    case Act::kNewLine:
      if (keys_ != Keys::kField) return {};
      input_.breakLine();
      return sayLeftOut();
    case Act::kOpenEditor:
      if (chatID_.empty()) return {};
      return {Ask{OpenEditor{chatID_, std::string(input_.value())}}};
    case Act::kStartCtrlX:
      // Ctrl+X waits for the key after it, as readline's does.
      keys_ = Keys::kAfterCtrlX;
      return {};
    case Act::kStartFind:
      return startFind();
    case Act::kToMessages:
      if (!messages().empty()) takeKeys(Keys::kMessages);
      return {};
    case Act::kLeaveField:
      if (!replyTo_) return {Close{}};
      replyTo_.reset();
      return {};
    case Act::kScrollUp:
      return scrollOrLoad(-viewport().height() / 2);
    case Act::kScrollDown:
      scrollBy(viewport().height() / 2);
      return {};
    case Act::kToNewest:
      // However far back the view went.
      scrollToNewest();
      return {};
    case Act::kDropKey:
      return {};
    case Act::kNextMessage:
      moveSelection(1);
      return {};
    case Act::kPreviousMessage:
      if (sel_ == 0) return loadOlder(-1);
      moveSelection(-1);
      return {};
    case Act::kReply: {
      const Message* m = selected();
      if (m == nullptr || m->Deleted) return {};
      replyTo_ = *m;
      takeKeys(Keys::kField);
      return {};
    }
    case Act::kEscapeMessages:
      // The find line goes first, then the keys go back to the field.
      if (finder_.shown()) return cancelFind();
      takeKeys(Keys::kField);
      return {};
    case Act::kBackToField:
      takeKeys(Keys::kField);
      return {};
    case Act::kCopy: {
      const Message* m = selected();
      if (m == nullptr) return {};
      Outcomes out{Say{"Текст: " + text::clip(m->Text, 60)}};
      // And onto the clipboards; controls never go along.
      std::string copy = text::sanitize(m->Text, text::Lines::kKeep);
      if (!copy.empty() && copy.size() <= kMaxCopy) out.push_back(Ask{CopyText{std::move(copy)}});
      return out;
    }
    case Act::kOpenLink: {
      const Message* m = selected();
      std::string url = m != nullptr ? firstWebAddress(m->Text) : std::string();
      if (url.empty()) return {Say{"В сообщении нет ссылки"}};
      return {Ask{OpenLink{std::move(url)}}, Say{"Открываю ссылку"}};
    }
    case Act::kFindOlder:
      return findOlder();
    case Act::kFindNewer:
      return findNewer();
    case Act::kRunFind:
      return runFind();
    case Act::kCancelFind:
      return cancelFind();
    default:
      return {Pass{a}};
  }
}

bool ConversationPane::awaitsOlder(std::string_view cid, std::uint64_t visit) const {
  return cid == chatID_ && visit == visit_ && loadingOlder();
}

Outcomes ConversationPane::olderCame(std::shared_ptr<MessagesResp> page, std::int64_t now) {
  const int up = std::exchange(pendingUp_, 0);
  if (!page) {
    olderFailed();
    if (finder_.takeAsked()) finder_.setLoading(false);
    if (seeking_.empty()) return {};
    seeking_.clear();
    return seekFailed();
  }
  const std::size_t before = messages().size();
  const bool moved = takeOlder(std::move(*page), now);
  if (!seeking_.empty()) return seekGoesOn();
  if (finder_.takeAsked()) {
    if (!finder_.loading()) return {};  // the search was stopped
    const std::size_t added = messages().size() - std::min(before, messages().size());
    return searchOlder(static_cast<int>(added) - 1);
  }
  // Then on as the key asked, onto what came.
  if (moved && selecting()) {
    moveSelection(-1);
  } else if (moved) {
    scrollBy(up);
  }
  return {};
}

Outcomes ConversationPane::takeEdited(const editedMsg& msg) {
  // Keys wait while the editor runs, so the chat is still open; a chat
  // left some other way keeps its own draft.
  if (msg.cid != chatID_) return {};
  if (!msg.text) {
    using Kind = platform::EditorFailure::Kind;
    const platform::EditorFailure& f = msg.text.error();
    switch (f.kind) {
      case Kind::kExitStatus:
        return {Say{"Редактор завершился с ошибкой (код " + std::to_string(f.status) + ")"}};
      case Kind::kNotStarted:
        return {Say{"Редактор не запустился: " + f.reason}};
      case Kind::kUnreadable:
        return {Say{"Текст из редактора не прочитан: " + f.reason}};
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
  input_.setValue(text);
  Outcomes out{Kept{}};  // it took a while to write
  for (Outcome& o : sayLeftOut())
    out.push_back(std::move(o));
  return out;
}

}  // namespace nemta::tui
