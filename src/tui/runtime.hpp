// The runtime: carries out what Update asks for (effects.hpp). It holds
// the service, which its commands ask on workers, and the hooks to the rest
// of the program (the writer, the desktop, the live socket), which the chat
// run fills in; the screen itself holds none of them.
#pragma once

#include <memory>

#include "tui/hooks.hpp"
#include "tui/messages.hpp"
#include "tui/service.hpp"

namespace nemta::tui {

class Runtime {
 public:
  // Unset hooks do nothing.
  Runtime(Service service, Hooks hooks);

  // The command that carries `effect` out: work for the service, the
  // editor's hand-over, bytes for the terminal; the hooks that only hand
  // something over are called here and give none.
  Cmd perform(const Effect& effect) const;

  Hooks& hooks() { return hooks_; }

 private:
  std::shared_ptr<const Service> service_;
  Hooks hooks_;
};

}  // namespace nemta::tui
