// nemta: the entry. Picks the theme, loads the session file and acts on one
// command word.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "api/error.hpp"
#include "app/config.hpp"
#include "app/console.hpp"
#include "app/drafts.hpp"
#include "app/levels.hpp"
#include "app/signin.hpp"
#include "app/theme.hpp"
#include "app/writer.hpp"
#include "live/socket.hpp"
#include "notify/notify.hpp"
#include "platform/browser.hpp"
#include "platform/clipboard.hpp"
#include "platform/console_io.hpp"
#include "platform/editor.hpp"
#include "platform/memory.hpp"
#include "platform/process.hpp"
#include "platform/trace.hpp"
#include "store/store.hpp"
#include "style/color.hpp"
#include "style/symbols.hpp"
#include "term/console.hpp"
#include "term/program.hpp"
#include "tui/model.hpp"
#include "tui/runtime.hpp"

namespace {

// The first argument with its leading '-' removed, so --help is help; later
// arguments are ignored. On Windows "/?" alone is help too.
std::string_view commandWord(int argc, char** argv) {
  if (argc < 2) return {};
  std::string_view word(argv[1]);
  if (const auto help = nemta::platform::helpSwitch(); !help.empty() && word == help) return "help";
  word.remove_prefix(std::min(word.find_first_not_of('-'), word.size()));
  return word;
}

// The disk writes of the chat run, off the screen's loop; it lives as long
// as the process, as the socket worker does.
nemta::Writer& writer() {
  static nemta::Writer w;
  return w;
}

// Within the two seconds a closed console or a shutdown leaves.
constexpr std::chrono::seconds kWritesFinish{2};

// Every way out of the chat screen ends here, so the socket worker and the
// commands still running never meet the static destructors that
// std::exit would run.
[[noreturn]] void endChatRun(nemta::SessionFile& file, int status) {
  writer().drain(kWritesFinish);
  file.close();  // a request that finishes now must not write the file again
  std::fflush(stdout);
  nemta::platform::restoreConsole();
  nemta::term::endAsSignalled();  // the drafts are saved by now
  std::_Exit(status);
}

// The messages a page holds, as the service gives them.
constexpr std::size_t kPage = 60;

// Who the run is for and how it starts.
struct Start {
  std::shared_ptr<nemta::Client> client;
  nemta::Me me;
  std::shared_ptr<nemta::store::Store> store;
  std::string storeNote;                   // for the status line, once
  std::optional<nemta::PackedChats> copy;  // the stored list, shown at once
  bool awaitingMe = false;                 // the service has not said who is signed in
};

// With a saved session and a stored copy of its user's list the screen
// opens at once, the service asked meanwhile; else the session is resumed
// or signed in first, as without a store.
Start begin(nemta::SessionFile& file, const nemta::SignInIO& io) {
  Start s;
  const nemta::config saved = file.snapshot();
  const std::string dir = nemta::store::storeDir();
  const bool triedSaved = !saved.Cookies.empty() && !saved.User.ID.empty() && !dir.empty();
  if (triedSaved) {
    nemta::store::Opened o = nemta::store::Store::open(dir, saved.User.ID);
    s.store = std::move(o.store);
    s.storeNote = std::move(o.note);
    nemta::platform::traceMark("store opened");
    if (s.store) s.copy = s.store->chats();
    nemta::platform::traceMark("store read");
    if (s.copy) {
      auto made = nemta::Client::create(saved.Host, saved.Cookies, io.client);
      if (!made) nemta::console::fail(made.error());
      s.client = std::move(*made);
      s.me.User = saved.User;
      s.awaitingMe = true;
      return s;
    }
  }
  auto signedIn = nemta::session(file, io);
  if (!signedIn) nemta::console::fail(signedIn.error());
  s.client = signedIn->client;
  s.me = signedIn->me;
  // Tried once already for this user: what that gave stands (a store held
  // by another nemta is not waited for twice).
  if (dir.empty() || (triedSaved && s.me.User.ID == saved.User.ID)) return s;
  if (s.store) s.store->close();
  // Opening it for this user deletes another user's.
  nemta::store::Opened o = nemta::store::Store::open(dir, s.me.User.ID);
  s.store = std::move(o.store);
  s.storeNote = std::move(o.note);
  return s;
}

// The service, with the store beside it: what comes is written through the
// writer; older pages come from the store while it holds them.
nemta::tui::Service withStore(nemta::tui::Service service,
                              std::shared_ptr<nemta::store::Store> store) {
  if (!store) return service;
  service.chats = [chats = service.chats, store]() -> nemta::Result<nemta::ChatList> {
    nemta::Result<nemta::ChatList> r = chats();
    if (r) writer().put("store: chats", [store, list = *r] { store->writeChats(list); });
    return r;
  };
  service.messages = [messages = service.messages, store](
                         const std::string& cid,
                         const std::string& before) -> nemta::Result<nemta::MessagesResp> {
    if (!before.empty()) {
      if (std::optional<nemta::MessagesResp> kept = store->older(cid, before, kPage)) return *kept;
    }
    nemta::Result<nemta::MessagesResp> r = messages(cid, before);
    if (r) {
      writer().put("store: page " + cid + "\n" + before,
                   [store, cid, before, page = std::make_shared<nemta::MessagesResp>(*r)] {
                     store->writePage(cid, *page, before);
                   });
    }
    return r;
  };
  service.find = [store](const std::string& text, std::size_t limit) {
    std::vector<nemta::tui::FoundMessage> out;
    for (nemta::store::Store::Found& f : store->find(text, limit)) {
      out.push_back({std::move(f.cid), std::move(f.message), std::move(f.sender)});
    }
    return out;
  };
  service.stored = [store](const std::string& cid) -> std::shared_ptr<nemta::MessagesResp> {
    std::optional<nemta::MessagesResp> p = store->latest(cid, kPage);
    return p ? std::make_shared<nemta::MessagesResp>(std::move(*p)) : nullptr;
  };
  return service;
}

// Resumes or signs in, then runs the chat screen until the user leaves it.
// Ends the process: commands and the socket worker still running are
// abandoned rather than left to outlive the session file they write.
[[noreturn]] void chatRun(nemta::SessionFile& file, const nemta::SignInIO& io) {
  Start start = begin(file, io);
  std::shared_ptr<nemta::Client> client = start.client;

  // Every answer from the service rewrites the session file with the jar.
  nemta::Client* cl = client.get();  // the hook must not keep its owner alive
  client->setSaveHook(
      [&file, cl] { file.update([cl](nemta::config& c) { c.Cookies = cl->cookies(); }); });

  const nemta::config saved = file.snapshot();
  const bool notify = saved.Notify.value_or(true);
  auto drafts = std::make_shared<nemta::DraftsStore>(start.me.User.ID);
  nemta::tui::Hooks hooks;
  // The loop hands these over and goes on; the latest state of each wins.
  hooks.saveNote = [&file](bool on, std::int64_t quietUntil) {
    writer().put("notify", [&file, on, quietUntil] {
      file.update([on, quietUntil](nemta::config& c) {
        c.Notify = on;
        c.QuietUntil = quietUntil != 0 ? std::optional(quietUntil) : std::nullopt;
      });
    });
  };
  hooks.saveLevels = [user = start.me.User.ID](const nemta::Levels& levels) {
    writer().put("levels", [user, levels] { nemta::saveLevels(user, levels); });
  };
  hooks.saveDrafts = [drafts](const nemta::Drafts& all) {
    writer().put("drafts", [drafts, all] { drafts->save(all); });
  };
  hooks.finishWrites = [] { writer().drain(kWritesFinish); };
  // The socket worker's pauses, which a reconnection cuts short; it lives
  // as long as the process, as the worker does.
  static nemta::live::Pause pause;
  hooks.reconnectLive = [] {
    nemta::live::reconnectNow();
    pause.wake();
  };
  hooks.checkLive = [] { nemta::live::checkNow(); };
  nemta::tui::Desktop& desktop = hooks.desktop;
  desktop.notify = nemta::notify::notifyDesktop;
  desktop.viaTerminal = nemta::notify::terminalFallback;
  desktop.ring = nemta::notify::ringBell;
  desktop.openLink = [](const std::string& url) { return nemta::platform::openBrowser(url); };
  desktop.returnMemory = [] { nemta::platform::releaseFreeMemory(); };
  desktop.edit = [](const std::string& text) { return nemta::platform::editInEditor(text); };
  if (nemta::platform::hasClipboard()) {
    desktop.copyText = [](const std::string& text) {
      return nemta::platform::copyToClipboard(text);
    };
  }
  std::unique_ptr<nemta::tui::model> screen = nemta::tui::newModel(
      start.me, notify, drafts->load(),
      {nemta::platform::hasJobControl(), !nemta::platform::consoleKeepsAltEnter()});
  screen->session.quietUntil = saved.QuietUntil.value_or(0);
  screen->list.setLevels(nemta::loadLevels(start.me.User.ID));
  if (start.store) {
    screen->showCopy(start.copy ? std::move(*start.copy) : nemta::PackedChats(), start.awaitingMe);
  }
  const nemta::tui::Runtime runtime(withStore(nemta::tui::serviceOf(client), start.store),
                                    std::move(hooks));

  nemta::term::LoopOptions options;
  options.modes.altScreen = true;
  options.modes.mouseCellMotion = true;
  nemta::term::Program<nemta::tui::model, nemta::tui::Msg, nemta::tui::Effect> program(
      *screen, options, [&runtime](const nemta::tui::Effect& e) { return runtime.perform(e); });

  // The socket worker lives as long as the process; once the screen has
  // ended its posts are dropped.
  // Words for the status line from other threads; the loop takes them once
  // it runs.
  auto say = [sender = program.sender()](std::string text) {
    std::thread([sender, text = std::move(text)] {
      sender.send(nemta::tui::noticeMsg{text});
    }).detach();
  };
  if (!start.storeNote.empty()) say(start.storeNote);
  if (start.store) start.store->setOnFailure(say);

  std::thread([client, me = start.me, awaiting = start.awaitingMe, &file,
               sender = program.sender()] {
    nemta::live::SocketHooks hooks;
    hooks.state = [&sender](bool online) { sender.send(nemta::tui::wsStateMsg{online}); };
    hooks.event = [&sender](const nemta::LiveEvent& e) { sender.send(nemta::tui::wsEventMsg{e}); };
    hooks.me = [&client] { return client->me(); };
    // Any answer, even a refusal, says the service is there.
    hooks.reachable = [&client] {
      const nemta::Result<nemta::Me> r = client->me();
      return r || !nemta::isNoAnswer(r.error());
    };
    hooks.sleep = [](std::chrono::seconds d) { pause.sleep(d); };
    hooks.userAgent = nemta::userAgent();
    nemta::Me live = me;
    // A run begun from the stored copy asks who is signed in until the
    // service answers, and goes live then; pauses as the socket's.
    for (auto wait = std::chrono::seconds(1); awaiting;) {
      nemta::Result<nemta::Me> r = client->me();
      if (r) {
        nemta::keepSignedIn(file, *client, r->User);
        live = *r;
        sender.send(nemta::tui::meMsg{*r, std::nullopt});
        break;
      }
      sender.send(nemta::tui::meMsg{std::nullopt, r.error()});
      if (nemta::isNeedLogin(r.error())) return;
      pause.sleep(wait);
      if (wait < std::chrono::seconds(30)) wait *= 2;
    }
    nemta::live::runSocket(live.WSToken, live.WSURL, hooks);
  }).detach();

  if (auto r = program.run(); !r) {
    nemta::platform::writeText(2, nemta::console::failText(nemta::Error(r.error())));
    nemta::console::holdWindowAfterError();
    endChatRun(file, 1);
  }

  // However the screen ended, what was being written stays a draft
  // (a sign-out deletes them all).
  if (!screen->session.loggedOut) {
    if (std::optional<nemta::Drafts> kept = screen->endRun()) {
      runtime.perform(nemta::tui::SaveDrafts{std::move(*kept)});
    }
  }
  // Written before anything is deleted, or a late write would bring the
  // drafts back after a sign-out.
  writer().drain(kWritesFinish);
  // Nothing of the service's is kept on a computer it no longer trusts.
  if (screen->session.loggedOut || screen->session.authLost) {
    if (start.store) start.store->close();
    nemta::store::removeStore(nemta::store::storeDir());
  }
  if (screen->session.loggedOut) {
    file.remove();
    nemta::removeDrafts();
    nemta::removeLevels();
    nemta::platform::writeText(
        1,
        "\n  Вышел из аккаунта. Сессия на этом компьютере удалена — nemta, чтобы войти снова.\n");
  } else if (screen->session.authLost) {
    nemta::platform::writeText(
        1,
        "\n  Сессия закончилась (выход на сайте или с другого устройства). Запусти nemta, чтобы "
        "войти снова.\n");
    // Cleared and closed in one step, or a request finishing in between
    // would write the rejected cookies back.
    file.updateAndClose([](nemta::config& c) { c.Cookies.clear(); });
  }
  endChatRun(file, 0);
}

}  // namespace

int main(int argc, char** argv) {
  nemta::platform::loadLibrariesFromSystemOnly();
  nemta::platform::returnLargeBlocksAtOnce();
  nemta::platform::setUpConsole();
  nemta::detectTheme();
  nemta::style::setProfile(nemta::style::detectProfile(nemta::platform::isTerminal(1)));
  // Its font has none of the screen's emoji marks.
  if (nemta::style::linuxConsole()) nemta::style::useStandInSymbols(true);
  nemta::console::setTerminals(nemta::platform::isTerminal(1), nemta::platform::isTerminal(2));
  const std::string_view word = commandWord(argc, argv);
  nemta::SessionFile file(nemta::loadConfig());
  const nemta::SignInIO io = nemta::SignInIO::system();

  if (word == "h" || word == "help") {
    nemta::console::usage();
    return 0;
  }
  if (word == "v" || word == "version") {
    nemta::platform::writeText(1, nemta::console::versionLine());
    return 0;
  }
  if (word == "logout") {
    nemta::logoutWord(file, io);
    nemta::removeDrafts();
    nemta::removeLevels();
    nemta::store::removeStore(nemta::store::storeDir());
    return 0;
  }
  if (word == "login") {
    if (auto r = nemta::loginWord(file, io); !r) nemta::console::fail(r.error());
    chatRun(file, io);
  }
  if (word.empty()) chatRun(file, io);

  nemta::console::usage();
  return 2;
}
