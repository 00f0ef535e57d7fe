// The screen's own work, across its files: what the answers and events do
// (events.cpp), sending (sending.cpp), the keys around the panes
// (keys.cpp), what reaches the user outside the screen (notices.cpp), the
// outcomes the panes give (model.cpp). Inside the screen
// only.
#pragma once

#include <string>
#include <vector>

#include "api/drafts.hpp"
#include "api/error.hpp"
#include "term/events.hpp"
#include "tui/alerts.hpp"
#include "tui/messages.hpp"
#include "tui/outcome.hpp"

namespace nemta::tui {

struct model;

namespace root {

// What the panes' outcomes ask, done; and the screen's own acts.
Cmd apply(model& m, Outcomes outcomes);
Cmd act(model& m, Act a);
// Clears a status that is about what was on screen; the sign-out's stays.
void dropStatus(model& m);
// The list and the open chat's page as soon as the gates let them.
Cmd reloadSoon(model& m);
// Keeps what is being written and stops (Ctrl+Z, SIGTSTP).
Cmd suspend(model& m);
void setDraft(model& m, const std::string& cid, Draft draft);

// Keys (keys.cpp) and the mouse (mouse.cpp).
Cmd key(model& m, const term::KeyMsg& msg);
Cmd mouse(model& m, const term::MouseMsg& msg);
// The sign-out question, the status, or the hints of where the keys are.
std::string bottomView(const model& m);

// The answers and the events (events.cpp).
Cmd onChats(model& m, chatsMsg msg);
Cmd onMsgs(model& m, msgsMsg msg);
Cmd onOlder(model& m, olderMsg msg);
Cmd onStored(model& m, storedMsg msg);
Cmd onMe(model& m, meMsg msg);
Cmd onFound(model& m, foundMsg msg);
// An effect a pane asked for; a find query holds the frame for its answer.
Cmd askEffect(model& m, Effect effect);
Cmd onEvent(model& m, const wsEventMsg& ev);

// What reaches the user outside the screen (notices.cpp): a notification
// and a bell as `decide` says, with the setting and the quiet period
// filled in; whether it is quiet now; and the keys that set them.
Cmd alert(const model& m, AlertFacts facts, std::string title, std::string body);
bool quiet(const model& m);
Cmd toggleNotify(model& m);
Cmd cycleQuiet(model& m);
Cmd cycleLevel(model& m);
// The quiet period restored at start: timed, or ended when it is over.
Cmd armQuiet(model& m);
Cmd onQuietEnd(model& m, const quietEndMsg& msg);
Cmd onPollTick(model& m);
Cmd onLoadDue(model& m, const loadDueMsg& msg);
Cmd onReadDue(model& m, const readDueMsg& msg);
Cmd onError(model& m, const Error& err);
// The open chat's page again when the visit's first one failed.
Cmd retryFailedPage(model& m);
// Starts the loads that are due and sets one timer for each that will be.
Cmd pumpLoads(model& m);
// Marks the open chat read when it is being read and the list counts
// something unread in it.
Cmd markReadIfReading(model& m);

// Sending (sending.cpp). A text for the open chat goes into the outbox and
// out as soon as nothing ahead of it in its chat is unsettled.
Cmd queueSend(model& m, Draft draft);
Cmd onSent(model& m, const sentMsg& msg);
// A latest page of a chat settles its sends: the held ones leave; an
// unconfirmed one that the page decides against comes back.
Cmd settleSends(model& m, const msgsMsg& msg);
// A page for each chat whose send's outcome is unknown and not being asked
// about already.
Cmd checkUndecided(model& m);
// The open chat's sends below its history.
void showPending(model& m, bool toBottom = false);

}  // namespace root
}  // namespace nemta::tui
