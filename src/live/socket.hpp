// The live event socket: one WebSocket connection to the service, kept for
// as long as the program runs, with a reconnection cycle. What arrives is
// handed on as connection states and events; nothing is sent on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "api/error.hpp"
#include "api/records.hpp"

namespace nemta::live {

struct SocketHooks {
  // Both wait until the screen has taken what they hand over (or it ended).
  std::function<void(bool online)> state;
  std::function<void(const LiveEvent&)> event;
  // The refresh of token and address after every pause.
  std::function<Result<Me>()> me;
  // Injectable so tests do not wait for real seconds.
  std::function<void(std::chrono::seconds)> sleep;
  std::string userAgent;
  // The whole opening: name lookup, connection, TLS and the handshake.
  std::chrono::milliseconds openTimeout{15000};
  // A connection this long without a frame is asked whether it still
  // lives (a ping where the system can send one, else a request to the
  // service: `reachable`), and ended when no answer comes within
  // `answerWait`: a service that stopped answering ends the connection
  // instead of leaving it "online" for as long as the system's TCP waits.
  std::chrono::milliseconds quietBeforeCheck{30000};
  std::chrono::milliseconds answerWait{10000};
  // Whether the service answers at all; asked where no ping can be sent.
  std::function<bool()> reachable;
};

// Largest message read; a longer one ends the connection.
inline constexpr std::size_t kMaxMessage = 65536;

// The pause between tries that the user can cut short (r while the socket
// is down, a return from a stop): `sleep` is the hooks' sleep; `wake` ends
// the pause under way, or the next one if none is.
class Pause {
 public:
  void sleep(std::chrono::seconds d);
  void wake();

 private:
  std::mutex mu_;  // guards woken_
  std::condition_variable cv_;
  bool woken_ = false;
};

// Runs until the token or the address is empty.
void runSocket(const std::string& token, const std::string& url, const SocketHooks& hooks);

// Ends the connection being read now, from any thread, so the cycle opens a
// new one: after the process was stopped for a while the old one may be
// dead without either side knowing. Nothing when none is open. (Windows
// has no stop, so there it does nothing.)
void reconnectNow();

// A request found no connection while the socket counts as up: the check
// of a quiet connection, at once. Nothing when none is open.
void checkNow();

}  // namespace nemta::live
