// The timers: the poll, and those that start the loads when their gates
// say.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "tui/loads.hpp"
#include "tui/messages.hpp"

namespace nemta::tui {

Cmd pollTick();

// When loads and read marks may go. The list's load: 250 ms after a burst's
// last event, within 1 s of its first. The open conversation's: at once,
// but 250 ms apart. Each waits on one timer at most.
struct LoadPlan {
  LoadGate list{{.quiet = std::chrono::milliseconds(250),
                 .ceiling = std::chrono::milliseconds(1000),
                 .spacing = {}}};
  LoadGate page{{.quiet = {}, .ceiling = {}, .spacing = std::chrono::milliseconds(250)}};
  std::optional<LoadGate::Time> listTimer, pageTimer;
  // Chats whose read mark went out within the last second: whether another
  // is due.
  std::map<std::string, bool, std::less<>> readDue;
};

// The load of `kind` when its gate lets it go at `now`, else a timer for
// when it will (none when one already waits long enough).
Cmd pumpLoad(LoadGate& gate, std::optional<LoadGate::Time>& timer, LoadKind kind,
             LoadGate::Time now, const std::function<Cmd(std::uint64_t)>& load);

}  // namespace nemta::tui
