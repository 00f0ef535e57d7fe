// Browser sign-in, session resume and the login and logout words. The
// program never asks for a password: the service's confirmation page opens
// in the user's browser and the client polls until it was confirmed there.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "api/client.hpp"
#include "api/error.hpp"
#include "api/records.hpp"
#include "app/config.hpp"

namespace nemta {

// What sign-in needs from the outside world; tests replace the clock, the
// sleep, the browser and the console.
struct SignInIO {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<bool(std::string_view url)> openBrowser;
  std::function<void(std::string_view text)> print;  // standard output
  std::function<void()> readLine;                    // waits for one line of input
  // Spinner frames while waiting; off where standard output is not a
  // terminal, so a log gets no line of frames.
  bool spinner = true;
  ClientOptions client;

  // The real clock, sleep, browser, standard output and standard input.
  static SignInIO system();
};

struct SignedIn {
  std::shared_ptr<Client> client;
  Me me;
};

// The user the service says is signed in, and the client's cookies, into
// the session file.
void keepSignedIn(SessionFile& file, const Client& client, const User& user);

// Resumes the saved session, or signs in through the browser when there is
// none or the service no longer accepts it.
Result<SignedIn> session(SessionFile& file, const SignInIO& io);

// Signs in afresh through the browser; saves cookies and user on success.
Result<SignedIn> login(SessionFile& file, const SignInIO& io);

// The login word up to the chat run: a fresh sign-in (old cookies unsent),
// then "Открыть чаты? [Enter]". An error is for fail().
Result<void> loginWord(SessionFile& file, const SignInIO& io);

// The logout word: signs out on the service when the saved session still
// works, deletes the session file whatever happened, and says so.
void logoutWord(SessionFile& file, const SignInIO& io);

}  // namespace nemta
