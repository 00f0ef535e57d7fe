// The screen's root: Init, Update, where the keys are, opening and closing
// chats, and what the panes' outcomes ask.
#include "tui/model.hpp"

#include <ctime>

#include "text/utf8.hpp"
#include "tui/overload.hpp"
#include "tui/root.hpp"

namespace nemta::tui {
namespace {

using namespace std::chrono_literals;

// Update is the way in: it hands each message to its handler, gathers the commands that come back,
// lays the panes out again if needed and puts a save of changed drafts in front. What a pane
// cannot do itself reaches root::apply as outcomes, which become changes to the model and
// commands. Slow work leaves as effects and returns as later messages, so nothing here waits.
// Timers carry a number or time, so a late one can be told from the current one. The place of the
// keys is not stored whole: mode() reads it from the panes and setMode() writes it back.
Shape shapeOf(const model& m) {
  return {!m.conv.chatID().empty(), m.list.searchShown(), m.conv.replyTo().has_value(),
          m.conv.fieldRows()};
}

// Sizes the panes and lays the history out again where the size, the shape
// or the open chat changed since the last time: once, after each Update.
void settleLayout(model& m) {
  const Frame::Placed now{m.frame.w, m.frame.h, shapeOf(m), m.conv.visit()};
  // The visit number is part of the comparison, so opening another chat lays the history out even
  // when size and shape stay the same.
  if (m.frame.placed == now) return;
  m.frame.placed = now;
  const Layout l = m.screenLayout();
  m.list.place(l.list);
  m.conv.resize(l.history, m.session.now());
}

}  // namespace

std::unique_ptr<model> newModel(Me me, bool notify, Drafts drafts, KeyFacts keys) {
  auto m = std::make_unique<model>();
  m->conv.setMe(me.User.ID);
  m->list.found().setMe(me.User.ID);
  // Moved only now: the two lines above still read the user's ID from it.
  m->session.me = std::move(me);
  m->session.keys = keys;
  m->session.notify = notify;
  m->traffic.drafts.take(std::move(drafts));
  // Wall-clock seconds, used for quiet periods and the history's layout. Loads are timed by the
  // gate's own clock, set on the next line.
  m->session.now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  m->session.clock = [] { return LoadGate::Clock::now(); };
  return m;
}

void model::showCopy(PackedChats stored, bool awaiting) {
  session.stored = true;
  session.awaitingMe = awaiting;
  conv.setOffline(awaiting);
  // An empty copy leaves the list and copyShown alone, but session.stored is already set, so
  // openChat still asks for stored pages.
  if (stored.empty()) return;
  (void)list.replace(ChatList(std::move(stored)));
  session.copyShown = true;
}

// Starts the first loads, the poll timer and the timer of a quiet period kept from before;
// armQuiet first clears a period already over.
Cmd model::Init() {
  // The text input's blink command would be the third: ours does not blink.
  return Cmd::batch({root::reloadSoon(*this), pollTick(), root::armQuiet(*this)});
}

// Worked out afresh from the current size and shape, not from frame.placed, so within an Update it
// can already differ from what the panes were last placed by.
Layout model::screenLayout() const {
  return tui::screenLayout(frame.w, frame.h, shapeOf(*this));
}

Mode model::mode() const {
  using K = ConversationPane::Keys;
  Mode out;
  // The list wins: with the keys there, a conversation still in message selection reads as kList.
  // The find line and Ctrl+X below count only when the list does not have the keys.
  out.focus = frame.listHasKeys  ? Focus::kList
              : conv.selecting() ? Focus::kMessages
                                 : Focus::kField;
  out.searching = list.searching();
  out.overlay = frame.overlay;
  out.finding = !frame.listHasKeys && conv.keysAt() == K::kFinding;
  out.afterCtrlX = !frame.listHasKeys && conv.keysAt() == K::kAfterCtrlX;
  out.findingAll = list.findingAll();
  return out;
}

void model::setMode(const Mode& next) {
  using K = ConversationPane::Keys;
  frame.overlay = next.overlay;
  list.setSearching(next.searching);
  list.setFindingAll(next.findingAll);
  frame.listHasKeys = next.focus == Focus::kList;
  // With the list in focus, next.finding and next.afterCtrlX are dropped, which matches mode(): it
  // reports both as false then.
  if (frame.listHasKeys) {
    conv.giveKeysAway();
    return;
  }
  // The pane takes the keys before the find line or Ctrl+X is started in it. If both are set in
  // `next`, finding wins.
  conv.takeKeys(next.focus == Focus::kMessages ? K::kMessages : K::kField);
  if (next.finding) {
    (void)conv.act(Act::kStartFind);
  } else if (next.afterCtrlX) {
    (void)conv.act(Act::kStartCtrlX);
  }
}

// Goes through the whole Mode, so an overlay and the list's search lines stay as they are. The
// other two flags are cleared, or setMode would start them again in the pane.
void model::focusOn(Focus focus) {
  Mode next = mode();
  next.focus = focus;
  next.finding = false;
  next.afterCtrlX = false;
  setMode(next);
}

void model::setSearching(bool on) {
  list.setSearching(on);
}

void model::showOverlay(Overlay overlay) {
  frame.overlay = overlay;
}

bool model::reading(std::string_view cid) const {
  // chatID() is empty with no chat open, so without the first test an empty `cid` would count as
  // being read.
  return !cid.empty() && cid == conv.chatID() && !frame.listHasKeys && session.terminalFocused;
}

Cmd model::setStatus(std::string text) {
  status.text = std::move(text);
  // Each status gets a new number and its timer carries it. With one set at 0 s (number 1) and
  // another at 3 s (number 2), the timer at 4 s finds 2 and does nothing; the second text goes at
  // 7 s.
  const std::int64_t seq = ++status.seq;
  return Cmd::tick(4s, [seq](auto) { return Msg(statusClearMsg{seq}); });
}

void root::dropStatus(model& m) {
  // The signing-out text stays, whatever chat is opened meanwhile.
  if (m.status.text != StatusLine::kSigningOut) m.status.text.clear();
}

void root::setDraft(model& m, const std::string& cid, Draft draft) {
  const std::optional<Chat> chat = m.list.byID(cid);
  // The view points into the local copy `chat`, which outlives the call. A chat the list does not
  // have counts as having an empty draft there. A true result only sets a flag; Update turns it
  // into one save.
  if (m.traffic.drafts.set(cid, std::move(draft), chat ? std::string_view(chat->Draft) : "")) {
    m.traffic.draftsChanged = true;
  }
}

void model::keepDraft() {
  // Files the field's text under the chat open now, so it has to run before conv moves to another
  // chat or closes.
  if (!conv.chatID().empty()) root::setDraft(*this, conv.chatID(), conv.draft());
}

Cmd root::suspend(model& m) {
  // Saved before the stop: a stopped job is often never continued.
  m.keepDraft();
  // If keepDraft changed anything, Update puts SaveDrafts in front of this batch, ahead of both
  // FinishWrites and the stop.
  return Cmd::batch({Cmd::perform(FinishWrites{}), Cmd::suspend()});
}

Cmd model::openChat(const std::string& id, Focus then) {
  if (id.empty()) return {};
  // Compared before conv.open changes the open chat. Opening the same chat again leaves its draft,
  // field and status alone, but still sets the focus and asks for a fresh page.
  const bool another = id != conv.chatID();
  if (another) keepDraft();
  // A status about the chat left ("Текст: …") is not about this one.
  if (another) root::dropStatus(*this);
  const std::optional<Chat> chat = list.byID(id);
  // A null pointer tells the pane that the list has no such chat.
  conv.open(id, chat ? &*chat : nullptr);
  // Never the last chat's text.
  if (another) {
    conv.putDraft(traffic.drafts.forField(id, chat ? std::string_view(chat->Draft) : ""));
  }
  focusOn(then);
  if (another) root::showPending(*this, true);
  // What was asked for the chat before is no longer waited for.
  LoadPlan& loads = traffic.loads;
  loads.page.forget();
  loads.pageTimer.reset();
  // Asked after the forget above, so the request left standing is this chat's; pumpLoads makes a
  // command of it.
  loads.page.ask(session.clock(), true);
  Cmd load = root::pumpLoads(*this);
  // The stored page is drawn while the service's is on its way.
  if (!session.stored || conv.history().started()) return load;
  // The visit number is read after conv.open, so the stored page is tied to this opening of the
  // chat and not to an earlier one.
  return Cmd::batch({Cmd::perform(LoadStored{id, conv.visit()}), std::move(load)});
}

void model::closeChat() {
  // First, while conv still names the chat and holds its field.
  keepDraft();
  focusOn(Focus::kList);
  // The pane count is worked out before the close takes effect, with the chat still counted in the
  // shape.
  conv.close(!twoPane());
}

Cmd root::reloadSoon(model& m) {
  // The list is asked for each time, the page only with a chat open; one pumpLoads serves both.
  m.traffic.loads.list.ask(m.session.clock(), true);
  if (!m.conv.chatID().empty()) m.traffic.loads.page.ask(m.session.clock(), true);
  return pumpLoads(m);
}

Cmd root::askEffect(model& m, Effect effect) {
  if (!std::holds_alternative<FindStored>(effect)) return Cmd::perform(std::move(effect));
  // A query answers within milliseconds: the key that asked it is drawn
  // with its answer, unless that takes longer than this.
  constexpr auto kHeldAtMost = 50ms;
  m.frame.held = true;
  // A newer query's hold is not ended by an older timer: with queries at 0 and 30 ms, the timer at
  // 50 ms carries 1, finds 2 and does nothing, and the one at 80 ms ends the hold.
  const std::uint64_t seq = ++m.frame.holdSeq;
  return Cmd::batch({Cmd::perform(std::move(effect)),
                     Cmd::tick(kHeldAtMost, [seq](auto) { return Msg(holdEndMsg{seq}); })});
}

Cmd root::apply(model& m, Outcomes outcomes) {
  std::vector<Cmd> cmds;
  // Handled in order, so a later outcome sees the model as the earlier ones left it. The commands
  // are gathered into one batch.
  for (Outcome& o : outcomes) {
    cmds.push_back(
        std::visit(Overload{
                       [&](Pass& pass) { return act(m, pass.act); },
                       [&](Open& open) { return m.openChat(open.cid); },
                       [&](OpenAt& at) {
                         // The chat is opened before the seek, which works on the open
                         // conversation; what the seek still needs comes back as outcomes and runs
                         // through apply again.
                         Cmd open = m.openChat(at.cid, Focus::kMessages);
                         m.conv.seek(std::move(at.messageID));
                         return Cmd::batch({std::move(open), apply(m, m.conv.seekGoesOn())});
                       },
                       [&](Close&) -> Cmd {
                         m.closeChat();
                         return {};
                       },
                       [&](ToField&) -> Cmd {
                         if (!m.conv.chatID().empty()) m.focusOn(Focus::kField);
                         return {};
                       },
                       [&](Sent& sent) {
                         m.keepDraft();
                         return queueSend(m, std::move(sent.draft));
                       },
                       [&](Kept&) -> Cmd {
                         m.keepDraft();
                         return {};
                       },
                       [&](Say& say) { return m.setStatus(std::move(say.text)); },
                       [&](Hold& hold) -> Cmd {
                         // Unlike Say, this starts no timer; a Drop with the same text takes it
                         // down.
                         m.status.text = std::move(hold.text);
                         return {};
                       },
                       [&](Drop& drop) -> Cmd {
                         // An empty text drops whatever is shown except the signing-out text. A
                         // named one goes only if it is still on the line, so a newer status
                         // survives.
                         if (drop.text.empty()) {
                           dropStatus(m);
                         } else if (m.status.text == drop.text) {
                           m.status.text.clear();
                         }
                         return {};
                       },
                       [&](Ask& ask) { return askEffect(m, std::move(ask.effect)); },
                   },
                   o));
  }
  return Cmd::batch(std::move(cmds));
}

Cmd model::Update(Msg msg) {
  const auto* event = std::get_if<wsEventMsg>(&msg);
  // These do not ask for a redraw by themselves; a handler that changes the screen has to set
  // frame.dirty, as the holdEndMsg case does. Read before the visit, whose handlers may move the
  // message's contents away.
  const bool quiet =
      std::holds_alternative<loadDueMsg>(msg) || std::holds_alternative<holdEndMsg>(msg) ||
      std::holds_alternative<readDueMsg>(msg) || (event != nullptr && event->Type == "message");
  if (!quiet) frame.dirty = true;
  Cmd cmd = std::visit(
      Overload{
          [&](term::WindowSizeMsg& s) -> Cmd {
            // Only noted here: settleLayout places the panes after the visit.
            frame.w = s.width;
            frame.h = s.height;
            return {};
          },
          [&](term::KeyMsg& k) { return root::key(*this, k); },
          [&](term::MouseMsg& e) { return root::mouse(*this, e); },
          [&](wsStateMsg& s) -> Cmd {
            session.online = s.online;
            if (!session.online) return {};
            // Back online, the sends whose answers were lost are checked and a failed page is
            // tried again. Going offline asks for nothing.
            return Cmd::batch({root::checkUndecided(*this), root::retryFailedPage(*this)});
          },
          [&](chatsMsg& c) { return root::onChats(*this, std::move(c)); },
          [&](msgsMsg& p) { return root::onMsgs(*this, std::move(p)); },
          [&](olderMsg& p) { return root::onOlder(*this, std::move(p)); },
          [&](sentMsg& s) { return root::onSent(*this, s); },
          [&](pollTickMsg&) { return root::onPollTick(*this); },
          [&](loadDueMsg& d) { return root::onLoadDue(*this, d); },
          [&](statusClearMsg& c) -> Cmd {
            if (c.seq == status.seq) {
              // While the service is unreachable the line falls back to the offline text instead
              // of going blank.
              status.text = session.unreachable ? std::string(StatusLine::kOffline) : "";
            }
            return {};
          },
          [&](typingClearMsg& c) -> Cmd {
            // An older timer must not clear a typing note that a later event renewed.
            if (c.seq == traffic.typingSeq) conv.setTyping("");
            return {};
          },
          [&](logoutDoneMsg&) -> Cmd {
            session.loggedOut = true;
            return Cmd::quit();
          },
          [&](wsEventMsg& e) { return root::onEvent(*this, e); },
          [&](linkFailedMsg& f) {
            return setStatus("Не удалось открыть ссылку: " + text::clip(f.url, 60));
          },
          [&](copyFailedMsg& f) { return setStatus("⚠ Не удалось скопировать текст: " + f.why); },
          [&](editedMsg& e) { return root::apply(*this, conv.takeEdited(e)); },
          [&](readDueMsg& d) { return root::onReadDue(*this, d); },
          [&](term::FocusMsg& f) {
            // Noted first, since reading() depends on it.
            session.terminalFocused = f.focused;
            return root::markReadIfReading(*this);
          },
          [&](term::SuspendMsg&) { return root::suspend(*this); },
          [&](storedMsg& s) { return root::onStored(*this, std::move(s)); },
          [&](meMsg& me) { return root::onMe(*this, std::move(me)); },
          [&](noticeMsg& n) { return setStatus(std::move(n.text)); },
          [&](foundMsg& f) { return root::onFound(*this, std::move(f)); },
          [&](quietEndMsg& q) { return root::onQuietEnd(*this, q); },
          [&](holdEndMsg& h) -> Cmd {
            if (frame.held && h.seq == frame.holdSeq) {
              frame.held = false;
              frame.dirty = true;
            }
            return {};
          },
          [&](term::ResumeMsg&) {
            // The stop may have lasted hours: what is shown is brought up to
            // date once.
            return Cmd::batch({Cmd::perform(ReconnectLive{}), root::reloadSoon(*this),
                               root::checkUndecided(*this)});
          },
      },
      msg);
  // After the handler, so several changes in one message cost one layout.
  settleLayout(*this);
  if (!traffic.draftsChanged) return cmd;
  // Handed over first: before a stop or the end that the command may ask.
  traffic.draftsChanged = false;
  return Cmd::batch({Cmd::perform(SaveDrafts{traffic.drafts.own()}), std::move(cmd)});
}

}  // namespace nemta::tui
