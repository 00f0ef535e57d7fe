/*
 * Turns an effect into the command that carries it out. Service effects become worker jobs, most
 * of which answer with a message that echoes the request's own fields, such as the chat, sequence
 * number or visit, so the update loop can match answer to request. Saves, live-socket requests and
 * similar hand-overs call their hook at once, inside perform(), and yield an empty command.
 * Desktop work either runs on a worker, goes out as terminal bytes or takes over the terminal for
 * the editor.
 */
#include "tui/runtime.hpp"

#include <optional>
#include <utility>

#include "text/base64.hpp"
#include "tui/overload.hpp"

namespace nemta::tui {
namespace {

using ServiceRef = std::shared_ptr<const Service>;

// A page of chat `msg.cid` into `msg`: the latest, or the one before `before`.
template <class PageMsg>
Msg fetchPage(const Service& s, PageMsg msg, const std::string& before) {
  // The message arrives with its cid already set and leaves with either resp or err filled, so a
  // null resp means the load failed.
  if (auto r = s.messages(msg.cid, before)) {
    msg.resp = std::make_shared<MessagesResp>(std::move(*r));
  } else {
    msg.err = r.error();
  }
  return msg;
}

// Work that asks the service, on a worker thread.
template <class Work>
Cmd call(const ServiceRef& service, Work work) {
  // The job holds its own reference to the service, so the service outlives the Runtime if a
  // worker is still busy with it.
  return Cmd::work([service, work = std::move(work)] { return work(*service); });
}

// Calls a hook that hands something over; no command follows.
template <class F, class... Args>
Cmd callHook(const F& hook, Args&&... args) {
  // This runs on the caller's thread while perform() is still going, unlike the jobs made by
  // call().
  if (hook) hook(std::forward<Args>(args)...);
  return {};
}

}  // namespace

Runtime::Runtime(Service service, Hooks hooks)
    : service_(std::make_shared<const Service>(std::move(service))), hooks_(std::move(hooks)) {}

Cmd Runtime::perform(const Effect& effect) const {
  const Desktop& d = hooks_.desktop;
  // There is no catch-all lambda, so an effect type added to the variant without one here does not
  // compile.
  return std::visit(
      Overload{
          [&](const LoadChats& e) {
            return call(service_, [seq = e.seq](const Service& s) -> std::optional<Msg> {
              chatsMsg msg;
              msg.seq = seq;
              if (auto r = s.chats()) {
                msg.list = std::move(*r);
              } else {
                msg.err = r.error();
              }
              return msg;
            });
          },
          [&](const LoadMsgs& e) {
            return call(service_, [e](const Service& s) -> std::optional<Msg> {
              // The empty `before` asks for the newest page. `asked` travels back so that the
              // outbox can weigh the page against sends that ended before or after it was
              // requested.
              return fetchPage(s, msgsMsg{e.cid, nullptr, std::nullopt, e.seq, e.asked, e.check},
                               "");
            });
          },
          [&](const LoadStored& e) {
            return call(service_, [e](const Service& s) -> std::optional<Msg> {
              // Without a store the answer still goes out, with a null page.
              return storedMsg{e.cid, e.visit, s.stored ? s.stored(e.cid) : nullptr};
            });
          },
          [&](const FindStored& e) {
            return call(service_, [e](const Service& s) -> std::optional<Msg> {
              foundMsg msg{e.text, e.seq, {}};
              // One more than the shown limit is asked for, so a result longer than the limit
              // tells that further matches exist.
              if (s.find) msg.found = s.find(e.text, kFoundShownAtMost + 1);
              return msg;
            });
          },
          [&](const LoadOlder& e) {
            return call(service_, [e](const Service& s) -> std::optional<Msg> {
              return fetchPage(s, olderMsg{e.cid, e.visit, nullptr, std::nullopt}, e.before);
            });
          },
          [&](const Send& e) {
            return call(service_, [e](const Service& s) -> std::optional<Msg> {
              sentMsg msg;
              if (auto r = s.send(e.cid, e.text, e.reply ? e.reply->ID : std::string()); !r) {
                msg.err = r.error();
              }
              // The outbox settles the send by this id, on success and failure alike.
              msg.cid = e.cid;
              msg.sent = {e.text, e.reply};
              msg.id = e.id;
              return msg;
            });
          },
          [&](const MarkRead& e) {
            return call(service_, [cid = e.cid](const Service& s) -> std::optional<Msg> {
              s.markRead(cid);
              return std::nullopt;
            });
          },
          [&](const Logout&) {
            return call(service_, [](const Service& s) -> std::optional<Msg> {
              s.logout();
              return logoutDoneMsg{};
            });
          },
          [&](const SaveDrafts& e) { return callHook(hooks_.saveDrafts, e.drafts); },
          [&](const SaveNote& e) { return callHook(hooks_.saveNote, e.on, e.quietUntil); },
          [&](const SaveLevels& e) { return callHook(hooks_.saveLevels, e.levels); },
          [&](const FinishWrites&) { return callHook(hooks_.finishWrites); },
          [&](const Notify& e) {
            // Through the terminal between frames where no desktop notifier
            // is reachable.
            if (d.viaTerminal) {
              // Empty bytes mean the terminal route does not apply, and the desktop hook below
              // gets the notification instead.
              if (std::string bytes = d.viaTerminal(e.title, e.body); !bytes.empty()) {
                return Cmd::emit(std::move(bytes));
              }
            }
            return callHook(d.notify, e.title, e.body);
          },
          [&](const Bell&) {
            if (!d.ring) return Cmd();
            // The hook is copied into the job because `d` refers into this Runtime, which the
            // worker must not depend on.
            return Cmd::work([ring = d.ring]() -> std::optional<Msg> {
              ring();
              return std::nullopt;
            });
          },
          [&](const OpenLink& e) {
            return Cmd::work([open = d.openLink, url = e.url]() -> std::optional<Msg> {
              // An unset hook counts as a failure too, so the user still gets the link back in a
              // message.
              if (open && open(url)) return std::nullopt;
              return Msg(linkFailedMsg{url});
            });
          },
          [&](const CopyText& e) {
            // The system's clipboard where the program reaches one, and the
            // terminal's (OSC 52), which reaches the local one over SSH.
            Cmd system;
            if (d.copyText) {
              system = Cmd::work([put = d.copyText, text = e.text]() -> std::optional<Msg> {
                auto done = put(text);
                if (done) return std::nullopt;
                return Msg(copyFailedMsg{done.error()});
              });
            }
            // Both routes are used together, and only the system one can report a failure. Base64
            // keeps control bytes in the text from ending the sequence early: "hi" goes out as ESC
            // ]52;c;aGk= BEL.
            return Cmd::batch(
                {std::move(system), Cmd::emit("\x1b]52;c;" + text::base64(e.text) + "\x07")});
          },
          [&](const OpenEditor& e) {
            if (!d.edit) return Cmd();
            return Cmd::handOver([edit = d.edit, e]() -> std::optional<Msg> {
              return editedMsg{e.cid, edit(e.text)};
            });
          },
          [&](const ReturnMemory&) { return callHook(d.returnMemory); },
          [&](const ReconnectLive&) { return callHook(hooks_.reconnectLive); },
          [&](const CheckLive&) { return callHook(hooks_.checkLive); },
      },
      effect);
}

}  // namespace nemta::tui
