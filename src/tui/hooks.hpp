// How the runtime reaches the rest of the program: one set of hooks, given
// to it when it is made. The chat run fills them in with the system's
// notifier, opener, clipboard, the writer and the live socket; the screen
// asks for them only through its effects.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "api/drafts.hpp"
#include "api/levels.hpp"
#include "platform/editor.hpp"

namespace nemta::tui {

// Desktop notifications and the bell; the chat run fills these in.
struct Desktop {
  // Raises a notification without waiting for it.
  std::function<void(const std::string& title, const std::string& body)> notify;
  // Rings the terminal bell; on a worker.
  std::function<void()> ring;
  // Hands a web address to the system's opener; false when it could not.
  std::function<bool(const std::string& url)> openLink;
  // The bytes that raise the notification through the terminal instead,
  // where no desktop notifier is reachable; empty to use `notify`.
  std::function<std::string(const std::string& title, const std::string& body)> viaTerminal;
  // Gives memory freed by a large list or page back to the system.
  std::function<void()> returnMemory;
  // Puts text on the system's clipboard, where the program reaches one
  // itself (Windows); unset elsewhere. The reason when it could not.
  std::function<std::expected<void, std::string>(const std::string& text)> copyText;
  // Hands the text to the user's editor and waits for it to end; it runs
  // in a command that hands the terminal over.
  std::function<std::expected<std::string, platform::EditorFailure>(const std::string& text)> edit;
};

struct Hooks {
  // Hand the notification setting with the quiet period's end, the
  // drafts and the chats' levels, wherever they change, to be written;
  // none waits for the disk.
  std::function<void(bool on, std::int64_t quietUntil)> saveNote;
  std::function<void(const Drafts&)> saveDrafts;
  std::function<void(const Levels&)> saveLevels;
  // Before a stop (Ctrl+Z): waits, a bounded while, until what was handed
  // over is written, since a stopped job is often never continued.
  std::function<void()> finishWrites;
  // After a stop (Ctrl+Z): the live socket's connection, which may have
  // died meanwhile, is opened afresh.
  // Also `r` while the socket is down: the next try goes at once.
  std::function<void()> reconnectLive;
  // A request found no service while the socket counts as up: the socket
  // asks at once whether its connection still lives.
  std::function<void()> checkLive;
  Desktop desktop;
};

}  // namespace nemta::tui
