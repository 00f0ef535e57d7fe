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
  // A latest page of the open chat into its history.
  static Cmd takePage(model& m, msgsMsg msg);
  static Cmd onOlder(model& m, olderMsg msg);
  static Cmd onSent(model& m, const sentMsg& msg);
  static Cmd onPollTick(model& m);
  // The open chat's page again when the visit's first one failed.
  static Cmd retryFailedPage(model& m);
  static Cmd onEvent(model& m, const wsEventMsg& ev);
  static void stopTyping(model& m);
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
  static void setDraft(model& m, const std::string& cid, Draft draft);

  // Sending (sending.cpp). A text for the open chat goes into the outbox
  // and out as soon as nothing ahead of it in its chat is unsettled.
  static Cmd queueSend(model& m, Draft draft);
  static Cmd startSends(model& m, const std::string& cid);
  // A latest page of a chat settles its sends: the held ones leave; an
  // unconfirmed one that the page decides against comes back.
  static Cmd settleSends(model& m, const msgsMsg& msg);
  // A page for each chat whose send's outcome is unknown and not being
  // asked about already.
  static Cmd checkUndecided(model& m);
  // The open chat's sends below its history.
  static void showPending(model& m, bool toBottom = false);
  // Texts that did not go, in order, back in front of what the field (or
  // the chat's draft) holds now, and the status that says so.
  static Cmd giveBack(model& m, const std::string& cid, std::vector<Draft> unsent,
                      const Error& why);
  // The same without a word.
  static void restore(model& m, const std::string& cid, std::vector<Draft> unsent);
};

}  // namespace nemta::tui
