// How the model answers what arrives: the service's answers, the live
// events, the timers. Inside the screen only (model.cpp defines them; the
// keys and the mouse ask for older pages through them).
#pragma once

#include <string>

#include "tui/model.hpp"

namespace nemta::tui {

struct model::Events {
  static Cmd onChats(model& m, chatsMsg msg);
  static Cmd onMsgs(model& m, msgsMsg msg);
  static Cmd onOlder(model& m, olderMsg msg);
  static Cmd onSent(model& m, const sentMsg& msg);
  static Cmd onPollTick(model& m);
  static Cmd onEvent(model& m, const wsEventMsg& ev);
  static Cmd onError(model& m, const Error& err);
  // Asks for the page before the loaded history when there is one; once it
  // is in, the view goes `up` lines further (the selection one message).
  static Cmd loadOlderIfAtTop(model& m, int up);
  // Starts the loads that are due and sets one timer for each that will be.
  static Cmd pumpLoads(model& m);
  // Marks the open chat read when it is being read and the list counts
  // something unread in it.
  static Cmd markReadIfReading(model& m);
  // The service's read mark, at most once a second a chat; a mark asked
  // for within the second goes when it is over.
  static Cmd markReadSoon(model& m, const std::string& cid);
  // A notification on the desktop, or through the terminal between frames.
  static Cmd raise(model& m, const std::string& title, const std::string& body);
  static void setDraft(model& m, const std::string& cid, Draft draft);
  // A message that failed to go, kept so that it is not lost.
  static void keepUnsent(model& m, const std::string& cid, const Draft& sent);
};

}  // namespace nemta::tui
