// The screen: two panes and what spans them, with Init, Update and View.
// A key goes to the overlay, the screen's own keys, then the pane with the
// keys; what a pane cannot do itself comes back as an outcome (root.hpp).
// Only the event loop touches a model.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tui/chatlist.hpp"
#include "tui/conversation.hpp"
#include "tui/messages.hpp"
#include "tui/mode.hpp"
#include "tui/root_state.hpp"

namespace nemta::tui {

struct model {
  ChatListPane list;
  ConversationPane conv;
  Session session;
  StatusLine status;
  Frame frame;
  Traffic traffic;

  Cmd Init();
  // Never waits: what it asks of the rest of the program are effects in
  // the command it gives. The panes are laid out once after it.
  Cmd Update(Msg msg);
  std::string View() const;
  // Nothing drawn changed since the last View(): the messages that only
  // move loads along change nothing on screen until the answers come.
  bool viewUnchanged() const { return !frame.dirty || frame.held; }

  // Where the keys go, as one summary of the panes' states; and every
  // pane's state set from one.
  Mode mode() const;
  void setMode(const Mode& next);
  void focusOn(Focus focus);
  void setSearching(bool on);
  void showOverlay(Overlay overlay);
  // Whether the user is reading this chat: open, with the keys in its
  // pane, and the terminal focused.
  bool reading(std::string_view cid) const;

  Layout screenLayout() const;
  bool twoPane() const { return screenLayout().twoPane; }
  void renderMsgs(bool keepBottom) { conv.relayout(session.now(), keepBottom); }

  // The list stored on this computer, shown before the service answers;
  // with `awaitingMe` nothing is asked of the service until it has said
  // who is signed in (meMsg).
  void showCopy(PackedChats stored, bool awaitingMe);

  // The status line for its time; its timer.
  Cmd setStatus(std::string text);
  // Opens a chat with the keys at its field, or where `then` says.
  Cmd openChat(const std::string& id, Focus then = Focus::kField);
  void closeChat();

  const Drafts& drafts() const { return traffic.drafts.own(); }
  // The open chat's field and reply become its draft.
  void keepDraft();
  // At the end of the run: texts still queued behind another send never
  // went; each goes back in front of its chat's draft, so none is lost.
  void keepQueued();
  // Both, and the drafts to save where they changed since the last save.
  std::optional<Drafts> endRun();
};

// A new model for the chat run: the drafts kept from earlier runs, and
// what the system lets keys do.
std::unique_ptr<model> newModel(Me me, bool notify, Drafts drafts = {}, KeyFacts keys = {});

}  // namespace nemta::tui
