// The screen's whole state and everything that changes it: Init, Update,
// the commands that call the service, the timers, and the column split.
// Only the event loop touches a model.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "tui/chatlist.hpp"
#include "tui/conversation.hpp"
#include "tui/messages.hpp"
#include "tui/service.hpp"
#include "widget/textinput.hpp"
#include "widget/viewport.hpp"

namespace nemta::tui {

// Desktop notifications and the bell; the chat run fills these in.
struct Desktop {
  // Raises a notification without waiting for it.
  std::function<void(const std::string& title, const std::string& body)> notify;
  // A command that rings the terminal bell.
  std::function<Cmd()> bell;
  // Hands a web address to the system's opener; false when it could not.
  std::function<bool(const std::string& url)> openLink;
  // The bytes that raise the notification through the terminal instead,
  // where no desktop notifier is reachable; empty to use `notify`.
  std::function<std::string(const std::string& title, const std::string& body)> viaTerminal;
};

// Where keys go: the chat list, the message field, or message selection.
enum class Focus { kList, kField, kMessages };

struct model {
  std::shared_ptr<const Service> service;
  Me me;
  std::function<void(bool)> saveNote;
  int w = 0;
  int h = 0;
  ChatList list;
  Conversation conv;
  Focus focus = Focus::kList;
  bool online = false;
  bool notify = false;
  bool help = false;
  bool authLost = false;
  bool askLogout = false;
  bool loggedOut = false;
  std::string status;
  std::int64_t statusSeq = 0;
  std::int64_t refreshSeq = 0;
  std::int64_t typingSeq = 0;

  Desktop desktop;
  // Unix seconds now; local time is what TZ says.
  std::function<std::int64_t()> now;

  Cmd Init();
  Cmd Update(Msg msg);
  std::string View() const;

  Cmd setStatus(std::string text);
  // The row of the list drawn on screen line y (the header is line 0);
  // -1 where no chat is drawn.
  int listRowAt(int y) const { return list.rowAt(y - 1); }
  bool twoPane() const { return w >= 80; }
  int listWidth() const { return std::min(w / 3, 38); }
  int chatWidth() const { return twoPane() ? w - listWidth() - 1 : w; }
  void layout();
  Cmd openChat(const std::string& id);
  void closeChat();

  Cmd loadChats() const;
  Cmd loadMsgs(const std::string& id) const;
  Cmd pollTick() const;
  Cmd sendCmd(const std::string& cid, const std::string& text, const std::string& replyTo) const;
  Cmd markReadCmd(const std::string& cid) const;
  Cmd logoutCmd() const;

  // Keys and mouse.
  Cmd key(const term::KeyMsg& msg);
  Cmd mouse(const term::MouseMsg& msg);

  // Drawing.
  std::string helpView() const;
  // What the conversation needs of the screen to lay out and draw.
  ConversationContext conversationContext() const;
  void renderMsgs(bool keepBottom) { conv.relayout(conversationContext(), keepBottom); }

 private:
  Cmd onChats(chatsMsg msg);
  Cmd onMsgs(msgsMsg msg);
  Cmd onEvent(const wsEventMsg& ev);
  Cmd onError(const Error& err);
  // A notification on the desktop, or through the terminal between frames.
  Cmd raise(const std::string& title, const std::string& body);
  // A command whose work asks the service on a worker thread.
  template <class Work>
  Cmd call(std::string label, Work work) const;

  // What keys do, by name; the tables of keys.cpp say which key does what.
  struct Keys;
  Cmd answerSignOut(std::string_view key);
  Cmd selectNext();
  Cmd selectPrevious();
  Cmd selectFirst();
  Cmd selectLast();
  Cmd selectPageUp();
  Cmd selectPageDown();
  Cmd openSelected();
  Cmd focusField();
  Cmd startSearch();
  Cmd showHelp();
  Cmd toggleNotify();
  Cmd refresh();
  Cmd askSignOut();
  Cmd quit();
  Cmd cancelSearch();
  Cmd openFromSearch();
  Cmd leaveField();
  Cmd selectMessages();
  Cmd scrollUp();
  Cmd scrollDown();
  Cmd send();
  Cmd nextMessage();
  Cmd previousMessage();
  Cmd replyToSelected();
  Cmd showSelectedText();
  Cmd openLinkOfSelected();
  Cmd backToField();
};

// A new model for the chat run.
std::unique_ptr<model> newModel(Service service, Me me, bool notify,
                                std::function<void(bool)> saveNote, Desktop desktop = {});

}  // namespace nemta::tui
